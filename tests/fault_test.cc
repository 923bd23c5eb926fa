// tests/fault_test.cc: full disks, closed and broken standard streams, and huge counts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tests/reference_records.h"
#include "tests/test_support.h"

namespace {

constexpr const char* largest_count = "2147483647";
constexpr std::size_t marks_of_a_full_run = 2147483;

struct layout_case {
  std::vector<std::string> arguments;  // without the count
  int record_length;
  std::vector<field_spec> fields;
  bool random_mode;
};

const std::vector<layout_case>& layouts() {
  static const std::vector<layout_case> cases = {
      {{}, 10, {}, false},
      {{"-l80", "1:10", "11:9", "21:20", "41:10", "61:20"},
       80,
       {{0, 10}, {10, 9}, {20, 20}, {40, 10}, {60, 20}},
       false},
      {{"-r", "-l80", "1:10", "11:9", "21:20", "41:10", "61:20"},
       80,
       {{0, 10}, {10, 9}, {20, 20}, {40, 10}, {60, 20}},
       true},
      {{"-l32767", "32669:99"}, 32767, {{32668, 99}}, false},
  };
  return cases;
}

std::vector<std::string> with_count(std::vector<std::string> arguments, const std::string& count) {
  arguments.push_back(count);
  return arguments;
}

std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

}  // namespace

TEST(Faults, AFullDeviceEndsTheRunWith255AndNoMessage) {
  temp_directory directory;
  for (const char* count : {"5", largest_count}) {
    SCOPED_TRACE(count);
    const run_result result = run_recgen(directory.path, {"-f/dev/full", count});
    EXPECT_EQ(255, result.status);
    EXPECT_EQ("", result.err);
    // Only marks, and no more than the first block's records can give.
    EXPECT_EQ(std::string::npos, result.out.find_first_not_of('.'));
    EXPECT_LT(result.out.size(), 10000u);
  }
}

TEST(Faults, ADiskThatFillsMidRunLeavesAPrefixAndStopsTheRun) {
  constexpr long limit = 5'000'000;  // bytes the "disk" takes before a write fails
  for (const layout_case& c : layouts()) {
    const std::vector<std::string> arguments = with_count(c.arguments, largest_count);
    SCOPED_TRACE(describe(arguments));
    temp_directory directory;
    run_options options;
    options.file_size_limit = limit;
    const run_result result = run_recgen(directory.path, arguments, options);
    EXPECT_EQ(255, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(std::string::npos, result.out.find_first_not_of('.'));
    // The run stopped at the failure: a full run would print 2147483 marks.
    EXPECT_LT(result.out.size(), 10000u);
    EXPECT_LT(result.out.size(), marks_of_a_full_run);

    const std::string file = read_file(directory.file("test.dat")).value_or("<none>");
    ASSERT_LE(file.size(), static_cast<std::size_t>(limit));
    ASSERT_GT(file.size(), 0u);
    const std::int64_t line_length = c.record_length + 2;
    const std::int64_t lines = (static_cast<std::int64_t>(file.size()) + line_length - 1) / line_length;
    const std::string expected = reference_records(c.record_length, c.fields, c.random_mode, 0, lines);
    EXPECT_TRUE(file == expected.substr(0, file.size())) << "the file is not a prefix of the full output";
  }
}

TEST(Faults, ClosedOrBrokenStandardStreamsChangeNeitherFileNorStatus) {
  if (!can_start_with_closed_streams()) std::cout << "Only the broken pipe: " << closed_streams_untested << "\n";
  for (const layout_case& c : layouts()) {
    const std::vector<std::string> arguments = with_count(c.arguments, "2500");
    SCOPED_TRACE(describe(arguments));
    const std::string expected = reference_records(c.record_length, c.fields, c.random_mode, 0, 2500);

    run_options closed_output;
    closed_output.output = standard_output_mode::closed;
    run_options broken_pipe;
    broken_pipe.output = standard_output_mode::broken_pipe;
    run_options all_closed = closed_output;
    all_closed.close_input = true;
    all_closed.close_error = true;
    run_options input_and_error_closed;
    input_and_error_closed.close_input = true;
    input_and_error_closed.close_error = true;

    for (const run_options& options : {closed_output, broken_pipe, all_closed, input_and_error_closed}) {
      if (closes_a_standard_stream(options) && !can_start_with_closed_streams()) continue;
      temp_directory directory;
      const run_result result = run_recgen(directory.path, arguments, options);
      EXPECT_EQ(0, result.status);
      EXPECT_TRUE(read_file(directory.file("test.dat")) == expected) << "the file differs";
      if (options.output == standard_output_mode::captured) {
        EXPECT_EQ("..", result.out);
      }
    }
  }
}

TEST(Faults, ACreationFailureWithClosedStreamsStillEndsWithStatusOne) {
  if (!can_start_with_closed_streams()) GTEST_SKIP() << closed_streams_untested;
  temp_directory directory;
  run_options options;
  options.output = standard_output_mode::closed;
  options.close_input = true;
  const run_result result = run_recgen(directory.path, {"-fmissing/x.dat", "5"}, options);
  EXPECT_EQ(1, result.status);
  EXPECT_TRUE(is_creation_failure_message(result.err, "missing/x.dat", "No such file or directory")) << result.err;
}

TEST(Faults, MarksNeverLandInTheFileWhenOutputStartsClosed) {
  if (!can_start_with_closed_streams()) GTEST_SKIP() << closed_streams_untested;
  // Enough records that marks are written while the file is still open.
  constexpr std::size_t count = 4'200'000;
  temp_directory directory;
  run_options options;
  options.output = standard_output_mode::closed;
  const run_result result = run_recgen(directory.path, {std::to_string(count)}, options);
  EXPECT_EQ(0, result.status);
  const std::string file = read_file(directory.file("test.dat")).value_or("");
  EXPECT_EQ(count * 12, file.size());
  EXPECT_EQ(std::string::npos, file.find('.'));
  EXPECT_EQ("004199999-\r\n", file.substr(file.size() - 12));
}

// Runs the tool with its marks going to a pseudo-terminal and its data into
// a FIFO, reads `bytes_to_read` bytes of data and stops reading: the run
// then waits in a write. Returns the marks that reached the terminal by
// then (waiting up to a few seconds for `marks_expected`), and lets the run end.
std::string marks_while_writing(const std::vector<std::string>& arguments, std::size_t bytes_to_read,
                                std::size_t marks_expected) {
  temp_directory directory;
  const std::string fifo = directory.file("records.fifo");
  EXPECT_EQ(0, mkfifo(fifo.c_str(), 0600));
  int terminal = -1;
  int program_side = -1;
  EXPECT_EQ(0, openpty(&terminal, &program_side, nullptr, nullptr, nullptr));

  std::vector<std::string> words = {"-f" + fifo};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const pid_t child = fork();
  if (child == 0) {
    dup2(program_side, 1);
    close(terminal);
    close(program_side);
    exec_recgen(words);
  }
  close(program_side);

  const int data = open(fifo.c_str(), O_RDONLY);
  EXPECT_GE(data, 0);
  std::vector<char> buffer(1 << 16);
  for (std::size_t received = 0; received < bytes_to_read;) {
    const ssize_t n = read(data, buffer.data(), std::min(buffer.size(), bytes_to_read - received));
    if (n <= 0) break;
    received += static_cast<std::size_t>(n);
  }
  std::string shown;  // all that reached the terminal
  std::string marks;
  for (int waited = 0; marks.size() < marks_expected && waited < 50; ++waited) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) == 1) {
      const ssize_t n = read(terminal, buffer.data(), buffer.size());
      if (n > 0) shown.append(buffer.data(), static_cast<std::size_t>(n));
      // A Windows console (wine's, on a terminal) adds controls and redraws
      // lines, so the count can run high; it is 0 while no mark has shown.
      marks = tool_under_test().is_windows ? console_characters(shown) : shown;
    }
  }
  while (read(data, buffer.data(), buffer.size()) > 0) {
  }
  close(data);
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return marks;
}

TEST(Faults, MarksReachATerminalBeforeTheLinesOfTheirBlock) {
  // The marks of a block go out before the block is written, so when the
  // reader stops, the marks of every record it read are on the terminal,
  // though the run is far from its end. -l1000: blocks of 2000 records, so
  // reading stops inside the second block's write, with the marks of
  // records 1000 and 2000 owed; records of 10 characters cross many blocks.
  struct row {
    std::vector<std::string> arguments;
    std::size_t records_read;
    int line_length;
    std::size_t marks;
  };
  const row rows[] = {
      {{"-l1000", "5000"}, 3000, 1002, 2},
      {{"3000000"}, 300000, 12, 299},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(describe(r.arguments));
    const std::string marks = marks_while_writing(r.arguments, r.records_read * r.line_length, r.marks);
    EXPECT_GE(marks.size(), r.marks) << "marks of the records read so far have not reached the terminal";
    EXPECT_EQ(std::string::npos, marks.find_first_not_of('.'));
  }
}

TEST(Faults, ACreationThatFailsChangesNothingOnTheDisk) {
  // Out of descriptors with standard input closed: the file's own
  // descriptor would be 0, and moving it higher fails. The existing file
  // keeps its bytes, a missing one is not created, and the reason is the real one.
  if (under_address_sanitizer) GTEST_SKIP() << "AddressSanitizer's start-up spins forever without a free descriptor";
  if (tool_under_test().is_windows) GTEST_SKIP() << "POSIX only: wine itself can't start with so few descriptors";
  struct row {
    int open_files_limit;
    int inherited_descriptors;
  };
  for (const row& r : {row{3, 3}, row{64, 64}}) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(testing::Message() << "limit " << r.open_files_limit << (existing ? ", existing file" : ""));
      temp_directory directory;
      if (existing) write_file(directory.file("test.dat"), "precious\r\n");
      run_options options;
      options.close_input = true;
      options.open_files_limit = r.open_files_limit;
      options.inherited_descriptors = r.inherited_descriptors;
      const run_result result = run_recgen(directory.path, {"5"}, options);
      EXPECT_EQ(1, result.status);
      EXPECT_EQ("I can't create output file: test.dat: Too many open files\n", result.err);
      const std::optional<std::string> file = read_file(directory.file("test.dat"));
      if (existing) {
        EXPECT_EQ("precious\r\n", file.value_or("<gone>"));
      } else {
        EXPECT_FALSE(file.has_value()) << "a failed creation left a file";
      }
    }
  }
}

TEST(Faults, OneFreeDescriptorIsEnoughForTheFile) {
  // A limit of 4 descriptors leaves one above the standard ones, whichever
  // of those start closed: the null device the tool opens in place of a
  // closed one must leave it free, and a file that gets it must keep it.
  if (under_address_sanitizer) GTEST_SKIP() << "AddressSanitizer's start-up spins forever without a free descriptor";
  if (tool_under_test().is_windows) GTEST_SKIP() << "POSIX only: wine itself can't start with so few descriptors";
  struct row {
    const char* name;
    bool close_input;
    standard_output_mode output;
    bool close_error;
  };
  const row rows[] = {
      {"all three open", false, standard_output_mode::captured, false},
      {"input closed", true, standard_output_mode::captured, false},
      {"all three closed", true, standard_output_mode::closed, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    temp_directory directory;
    run_options options;
    options.open_files_limit = 4;
    options.close_input = r.close_input;
    options.output = r.output;
    options.close_error = r.close_error;
    const run_result result = run_recgen(directory.path, {"5"}, options);
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(reference_records(10, {}, false, 0, 5), read_file(directory.file("test.dat")).value_or("<none>"));
  }
}

TEST(Faults, AShortWriteAtTheFileSizeLimitIsAFailure) {
  // The whole run fits one write, which the limit cuts short: the next
  // write fails, so the run ends with 255 and exactly the limit's bytes.
  constexpr long limit = 100L * 1024;
  temp_directory directory;
  run_options options;
  options.file_size_limit = limit;
  const run_result result = run_recgen(directory.path, {"-l100", "5000"}, options);
  EXPECT_EQ(255, result.status);
  EXPECT_EQ("", result.err);
  const std::string file = read_file(directory.file("test.dat")).value_or("");
  ASSERT_EQ(static_cast<std::size_t>(limit), file.size());
  EXPECT_TRUE(file == reference_records(100, {}, false, 0, 5000).substr(0, limit)) << "not the run's first bytes";
}

TEST(Faults, AWriterStoppedAndContinuedManyTimesWritesEverything) {
  // Each stop wakes a write blocked on the full FIFO, which returns what it
  // wrote so far: a short write, after which the rest must still go out.
  constexpr int count = 1'000'000;
  temp_directory directory;
  const std::string fifo = directory.file("records.fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const pid_t child = fork();
  if (child == 0) {
    const int null_output = open("/dev/null", O_WRONLY);
    dup2(null_output, 1);
    exec_recgen({"-f" + fifo, std::to_string(count)});
  }
  const int data = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(data, 0);
  std::string received;
  std::vector<char> buffer(1 << 14);
  int stops = 0;
  int reads = 0;
  for (ssize_t n; (n = read(data, buffer.data(), buffer.size())) > 0;) {
    received.append(buffer.data(), static_cast<std::size_t>(n));
    if (++reads % 4 == 0 && stops < 400) {
      kill(child, SIGSTOP);
      usleep(200);
      kill(child, SIGCONT);
      ++stops;
    }
  }
  close(data);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(stops, 100);
  ASSERT_EQ(std::size_t{count} * 12, received.size());
  EXPECT_TRUE(received == reference_records(10, {}, false, 0, count)) << "the records differ";
}

TEST(Faults, ACreatedFileTakesTheUmaskAndAnExistingOneKeepsItsMode) {
  if (tool_under_test().is_windows) GTEST_SKIP() << "POSIX only: Windows has no umask nor mode bits";
  struct row {
    int umask;
    mode_t created;
  };
  for (const row& r : {row{002, 0664}, row{022, 0644}, row{077, 0600}}) {
    SCOPED_TRACE(r.umask);
    temp_directory directory;
    run_options options;
    options.umask = r.umask;
    ASSERT_EQ(0, run_recgen(directory.path, {"2"}, options).status);
    struct stat created {};
    ASSERT_EQ(0, stat(directory.file("test.dat").c_str(), &created));
    EXPECT_EQ(r.created, created.st_mode & 07777);

    ASSERT_EQ(0, chmod(directory.file("test.dat").c_str(), 0640));
    ASSERT_EQ(0, run_recgen(directory.path, {"3"}, options).status);
    struct stat replaced {};
    ASSERT_EQ(0, stat(directory.file("test.dat").c_str(), &replaced));
    EXPECT_EQ(0640u, replaced.st_mode & 07777);
    EXPECT_EQ(36, replaced.st_size);
  }
}
