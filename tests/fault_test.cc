// tests/fault_test.cc: full disks, closed and broken standard streams, and huge counts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  temp_directory directory;
  run_options options;
  options.output = standard_output_mode::closed;
  options.close_input = true;
  const run_result result = run_recgen(directory.path, {"-fmissing/x.dat", "5"}, options);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("I can't create output file: missing/x.dat: No such file or directory\n", result.err);
}

TEST(Faults, MarksNeverLandInTheFileWhenOutputStartsClosed) {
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

TEST(Faults, MarksReachATerminalWhileTheRunGoesOn) {
  // The data goes into a FIFO that the test stops reading after 300000
  // records; the run then waits in a write. The marks of those records go
  // out before the block that holds them is written, so by then all 299 must
  // have reached the terminal, though the run is far from its end.
  temp_directory directory;
  const std::string fifo = directory.file("records.fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  int terminal = -1;
  int program_side = -1;
  ASSERT_EQ(0, openpty(&terminal, &program_side, nullptr, nullptr, nullptr));

  const std::string program = RECGEN_BINARY;
  const std::string path_argument = "-f" + fifo;
  const pid_t child = fork();
  if (child == 0) {
    dup2(program_side, 1);
    close(terminal);
    close(program_side);
    execl(program.c_str(), program.c_str(), path_argument.c_str(), "3000000", static_cast<char*>(nullptr));
    _exit(121);
  }
  close(program_side);

  const int data = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(data, 0);
  constexpr std::size_t first_records = std::size_t{300000} * 12;
  std::vector<char> buffer(1 << 16);
  std::size_t received = 0;
  while (received < first_records) {
    const ssize_t n = read(data, buffer.data(), std::min(buffer.size(), first_records - received));
    ASSERT_GT(n, 0);
    received += static_cast<std::size_t>(n);
  }

  std::string marks;
  for (int waited = 0; marks.size() < 299 && waited < 100; ++waited) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) == 1) {
      const ssize_t n = read(terminal, buffer.data(), buffer.size());
      if (n > 0) marks.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  EXPECT_GE(marks.size(), 299u) << "marks of the blocks written so far have not reached the terminal";
  EXPECT_EQ(std::string::npos, marks.find_first_not_of('.'));

  while (read(data, buffer.data(), buffer.size()) > 0) {
  }
  close(data);
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
