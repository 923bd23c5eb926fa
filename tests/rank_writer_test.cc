// tests/rank_writer_test.cc: recgen-mpi's whole runs on the thread engine, in process: 1 to 7 ranks, every mode,
// every command line of the tables, a failure at each point on each rank.
#include "many_writers/rank_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_line/command_line.h"
#include "generation/generation_run.h"
#include "ranges/part_ranges.h"
#include "ranks/fault_ranks.h"
#include "ranks/thread_ranks.h"
#include "system/system_io.h"
#include "tests/command_line_errors.h"
#include "tests/test_support.h"

namespace {

// Expected as the first bytes of standard error when a command line carries none of recgen's
// arguments, with recgen's own message after it, and as the start of the --help text.
const std::string own_usage = "USAGE: recgen-mpi [--parts | --part R/N] [recgen's arguments]\n";

// What one whole run left behind. A status of -1 means that the ranks did not start or reported
// nothing, so no expectation of 0, 1, 2 or 255 can match it by accident.
struct writer_outcome {
  int status = -1;  // every rank's, where they agree; -2 where they do not
  std::string out;
  std::string err;
};

// One command line in the form main() gets it. The pointers in argv lead into the strings of
// words, so words has to be complete before argv is filled, and must stay unchanged and in place
// until the ranks have ended.
struct writer_call {
  std::vector<std::string> words;
  std::vector<const char*> argv;
};

// The function each rank's thread runs. The threads share one writer_call through context and read
// it without a lock, which works because nothing changes it during the run.
int run_rank(const ranks& world, void* context) {
  const auto* call = static_cast<const writer_call*>(context);
  return run_recgen_mpi(world, static_cast<int>(call->argv.size()), call->argv.data());
}

// The process's working directory, for the runs that write test.dat.
struct working_directory {
  // The initializer list saves the old directory before the body changes it. The working directory
  // belongs to the whole process, not to a thread, so it covers all ranks of a run at once, and
  // two runs in different directories can't overlap.
  explicit working_directory(const std::string& path) : before(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~working_directory() { std::filesystem::current_path(before); }
  // A copy would go back to the old directory a second time, at a moment nobody chose.
  working_directory(const working_directory&) = delete;
  working_directory& operator=(const working_directory&) = delete;
  std::filesystem::path before;
};

// recgen-mpi with `words` as `count` ranks on threads, in `directory`, its
// standard output and error caught. A run that does not end within a
// minute has hung: the test process ends, as its threads cannot be freed.
writer_outcome run_writer(int count, const std::string& directory, const std::vector<std::string>& words,
                          const fault_plan& plan = {}, std::vector<fault_counts>* counts = nullptr) {
  temp_directory streams;
  int error = 0;
  const int out = create_output_file(streams.file("out").c_str(), &error);
  const int err = create_output_file(streams.file("err").c_str(), &error);
  writer_call call;
  call.words = words;
  call.argv.push_back("recgen-mpi");
  for (const std::string& word : call.words) call.argv.push_back(word.c_str());
  thread_run_options options;
  options.count = count;
  options.output = out;
  options.errors = err;
  fault_run faults;
  faults.plan = plan;
  faults.body = run_rank;
  faults.context = &call;
  std::vector<int> statuses;
  bool started = false;
  {
    const working_directory in(directory);
    std::future<bool> run =
        std::async(std::launch::async, [&] { return run_on_threads_with_faults(options, &faults, &statuses); });
    if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the ranks did not end";
      std::_Exit(1);
    }
    started = run.get();
  }
  close_file(out);
  close_file(err);
  if (counts != nullptr) *counts = faults.counts;
  writer_outcome outcome;
  EXPECT_TRUE(started);
  if (started && !statuses.empty()) {
    outcome.status = statuses[0];
    for (const int status : statuses) {
      if (status != statuses[0]) outcome.status = -2;
    }
  }
  outcome.out = read_file(streams.file("out")).value_or("<none>");
  outcome.err = read_file(streams.file("err")).value_or("<none>");
  return outcome;
}

// Puts recgen-mpi's own words, or a -f option, ahead of recgen's. The order matters: --parts and
// --part count as recgen-mpi's at the start of the line, and further on they are handed to
// recgen's reader.
std::vector<std::string> with_first(const std::vector<std::string>& first, const std::vector<std::string>& rest) {
  std::vector<std::string> words = first;
  words.insert(words.end(), rest.begin(), rest.end());
  return words;
}

// Brackets round each word keep the borders visible in a failure's trace: "-f" "5" reads as [-f]
// [5], unlike [-f5].
std::string describe(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += " [" + word + "]";
  return text;
}

// What recgen writes for `words`: its file's bytes, made in memory.
std::string recgen_bytes(const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"recgen"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  run_settings settings;
  run_failure failure;
  EXPECT_TRUE(read_command_line(static_cast<int>(argv.size()), argv.data(), &settings, &failure));
  generation_run run;
  EXPECT_TRUE(prepare_run(settings, &run, &failure));
  std::string bytes;
  // A block without records ends the run, so a count of 0 gives an empty string. The blocks are
  // made one after the other from the first record, with no ranks involved, which makes the result
  // an independent measure for the divided runs.
  for (record_block block = next_block(&run); block.record_count > 0; block = next_block(&run)) {
    bytes.append(block.data, block.size);
  }
  return bytes;
}

// recgen's marks for `count` records: one before each record whose number is a non-zero multiple of 1000.
std::string recgen_marks(std::int64_t count) {
  // Records count from 0, so the last one is count - 1: 2500 records have marks before 1000 and
  // 2000, (2500 - 1) / 1000 = 2. Exactly 1000 records end at number 999 and have none; 1001 have
  // one.
  return std::string(static_cast<std::size_t>(count > 0 ? (count - 1) / 1000 : 0), '.');
}

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives names in no set order. Sorted, the list can be compared with a
  // literal one, which must then be in sorted order too.
  std::sort(names.begin(), names.end());
  return names;
}

// The count repeats the last of the words as a number, for the expected marks; a new case has to
// keep the two equal.
struct bytes_case {
  std::vector<std::string> words;
  std::int64_t count;
};

// Fields are given as start:width, with columns from 1, so 20:13 ends exactly at column 32 of a
// 32-column record. The cases with -r matter for the division: a rank that starts in the middle
// must make the same random records there as a run from record 0.
const std::vector<bytes_case>& bytes_cases() {
  static const std::vector<bytes_case> cases = {
      {{"2500"}, 2500},
      {{"3"}, 3},  // fewer records than ranks
      {{"0"}, 0},
      {{"-l7", "1"}, 1},
      {{"-l32", "1:5", "7:3", "20:13", "3001"}, 3001},
      {{"-l12", "1:3", "5:4", "1234"}, 1234},
      {{"-r", "-l20", "1:5", "7:3", "2200"}, 2200},
      {{"-r", "-l7", "4"}, 4},
      // Narrow random fields of widths 1 and 2 in a run of 16.
      {{"-r", "-l32", "1:1", "2:1", "3:2", "5:1", "6:2", "8:1", "9:1", "10:1", "11:1", "12:1", "13:2", "15:1", "16:1",
        "17:1", "18:1", "19:2", "1500"},
       1500},
      {{"-r", "-l150", "1:99", "100:50", "1001"}, 1001},
  };
  return cases;
}

}  // namespace

TEST(RankWriter, OneFileIsRecgensFileAtEveryRankCount) {
  // Equal bytes at 1 to 7 ranks mean that the division into ranges leaves no trace: no gap, no
  // overlap and no record that depends on its rank. With 3 records and 7 ranks at least four ranks
  // have nothing to write, yet they must still take part in the run and agree on its status.
  for (const bytes_case& c : bytes_cases()) {
    const std::string reference = recgen_bytes(c.words);
    for (int count = 1; count <= 7; ++count) {
      for (const bool existing : {false, true}) {
        SCOPED_TRACE(describe(c.words) + " at " + std::to_string(count) + (existing ? " over a longer file" : ""));
        temp_directory directory;
        const std::string path = directory.file("out.dat");
        // A longer file before: the new one ends where recgen's does.
        if (existing) write_file(path, std::string(reference.size() + 70000, 'x'));
        const writer_outcome outcome = run_writer(count, directory.path, with_first({"-f" + path}, c.words));
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ("", outcome.err);
        // An exact comparison: 2500 records give two marks for the whole run, not two for each
        // rank.
        EXPECT_EQ(recgen_marks(c.count), outcome.out);
        EXPECT_EQ(reference, read_file(path).value_or("<none>"));
        // The run may leave no helper file beside its output.
        EXPECT_EQ(std::vector<std::string>{"out.dat"}, names_in(directory.path));
      }
    }
  }
}

// The parts in order are recgen's file, and each written alone with
// "--part R/N" is rank R's.
TEST(RankWriter, PartsAreRecgensFileAtEveryRankCount) {
  // Two things are compared for each part: its place in the joined bytes, and its equality with
  // the part that a separate one-rank process makes for the same R/N. The second is what lets
  // parts be made independently and put together later.
  for (const bytes_case& c : bytes_cases()) {
    const std::string reference = recgen_bytes(c.words);
    for (int count = 1; count <= 7; ++count) {
      SCOPED_TRACE(describe(c.words) + " at " + std::to_string(count));
      temp_directory directory;
      const std::string base = directory.file("out.dat");
      // An existing longer part is replaced.
      write_file(part_file_name(base.c_str(), count - 1, count), std::string(reference.size() + 100, 'x'));
      const writer_outcome outcome = run_writer(count, directory.path, with_first({"--parts", "-f" + base}, c.words));
      EXPECT_EQ(0, outcome.status);
      EXPECT_EQ("", outcome.err);
      EXPECT_EQ(recgen_marks(c.count), outcome.out);
      std::string joined;
      std::vector<std::string> names;
      for (int rank = 0; rank < count; ++rank) {
        const std::string name = part_file_name(base.c_str(), rank, count);
        // Cuts off the directory and the slash after it, since names_in() gives bare file names.
        names.push_back(name.substr(directory.path.size() + 1));
        const std::string part = read_file(name).value_or("<none>");
        // Appending in rank order is the claim under test: part 0, then part 1 and so on must give
        // recgen's file without any further work.
        joined += part;
        temp_directory alone;
        const std::string alone_base = alone.file("out.dat");
        const std::string part_of = std::to_string(rank) + "/" + std::to_string(count);
        const writer_outcome one =
            run_writer(1, alone.path, with_first({"--part", part_of, "-f" + alone_base}, c.words));
        EXPECT_EQ(0, one.status) << part_of;
        EXPECT_EQ("", one.err);
        EXPECT_EQ(part, read_file(part_file_name(alone_base.c_str(), rank, count)).value_or("<none>")) << part_of;
        // The lone process uses the same suffix as the rank would, and makes none of the other
        // parts.
        EXPECT_EQ(std::vector<std::string>{names.back()}, names_in(alone.path));
      }
      EXPECT_EQ(reference, joined);
      // The names were collected in rank order, which is also sorted order here, because up to 7
      // parts have suffixes of one digit, 0 to 6.
      EXPECT_EQ(names, names_in(directory.path));
    }
  }
}

// Every row of the table: recgen's message once, its status, and no file,
// in each mode (test.dat would land in the working directory).
TEST(RankWriter, CommandLineErrorsAreRecgensOnceWithItsStatus) {
  for (const command_line_error& row : command_line_errors()) {
    for (const std::vector<std::string>& first :
         {std::vector<std::string>{}, std::vector<std::string>{"--parts"}, std::vector<std::string>{"--part", "1/3"}}) {
      for (const int count : {1, 3}) {
        // With several ranks, --part is refused with a message of its own before a row's error
        // could show, so that pair has no place in this table; the next test covers it.
        if (!first.empty() && first[0] == "--part" && count > 1) continue;
        SCOPED_TRACE(describe(with_first(first, row.arguments)) + " at " + std::to_string(count));
        temp_directory directory;
        const writer_outcome outcome = run_writer(count, directory.path, with_first(first, row.arguments));
        // Both rank counts must end with the row's status on every rank: run_writer gives -2 if
        // they differ.
        EXPECT_EQ(row.status, outcome.status);
        // With none of recgen's arguments, recgen-mpi's own usage first.
        EXPECT_EQ((row.arguments.empty() ? own_usage : "") + row.message, outcome.err);
        EXPECT_EQ("", outcome.out);
        EXPECT_TRUE(names_in(directory.path).empty());
      }
    }
  }
}

TEST(RankWriter, TheFirstArgumentsAreReadOnceWithTheirMessages) {
  const std::string invalid = "recgen-mpi: Invalid part: %s (give R/N, 0 <= R < N, e.g. 3/8)\n";
  // Puts the part where the %s stands: the text before it, the part as it was typed, and the text
  // from two characters further on. For "8/8" the message reads "Invalid part: 8/8 (give R/N,
  // ...".
  const auto invalid_part = [&](const std::string& part) {
    return invalid.substr(0, invalid.find("%s")) + part + invalid.substr(invalid.find("%s") + 2);
  };
  const std::string usage = "USAGE: recgen [-r] [-f file_name] count\n";
  struct argument_case {
    std::vector<std::string> words;
    int count;
    int status;
    std::string err;
    std::vector<std::string> files;  // left in the directory
  };
  // The cases also fix which error wins. "8/8" on three ranks is reported as an invalid part, not
  // as --part with too many ranks, and "x/y" without a count is reported before the missing count.
  // In "2/12" the suffix is .02, so part names are padded when there are twelve of them.
  const std::vector<argument_case> cases = {
      {{"--part", "3", "5"}, 1, 1, invalid_part("3"), {}},
      {{"--part", "8/8", "5"}, 3, 1, invalid_part("8/8"), {}},
      {{"--part", "x/y"}, 2, 1, invalid_part("x/y"), {}},
      {{"--part", "4/4", "5"}, 1, 1, invalid_part("4/4"), {}},
      {{"--part"}, 2, 1, "The '--part' option requires R/N.\n", {}},
      {{"--part", "0/2", "-x", "5"}, 1, 1, "Invalid option: -x\n" + usage, {}},
      {{"--part", "0/2", "-l10", "1:20", "5"}, 1, 2, "Field out of range: 1:20\n", {}},
      {{"--part", "0/2", "-l10", "5", "1:20"}, 1, 2, "Field out of range: 1:20\n", {}},
      {{"--part", "0/2"}, 1, 1, own_usage + usage, {}},
      {{"--parts"}, 2, 1, own_usage + usage, {}},
      // Every rank would write the same part.
      {{"--part", "0/2", "5"},
       2,
       1,
       "recgen-mpi: --part R/N is one process's work: every rank would write the same part\n"
       "(start it without mpirun, or with one rank)\n",
       {}},
      {{"--part", "1/2", "5"}, 1, 0, "", {"test.dat.1"}},
      {{"--part", "2/12", "-fmissing/part.dat", "10"},
       1,
       1,
       "I can't create output file: missing/part.dat.02: No such file or directory\n",
       {}},
      // Later, they are recgen's arguments.
      {{"5", "--help"}, 2, 1, "Invalid option: --help\n" + usage, {}},
  };
  for (const argument_case& c : cases) {
    SCOPED_TRACE(describe(c.words) + " at " + std::to_string(c.count));
    temp_directory directory;
    const writer_outcome outcome = run_writer(c.count, directory.path, c.words);
    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.err, outcome.err);
    // Even the run that succeeds has no marks, as its 5 records don't reach number 1000.
    EXPECT_EQ("", outcome.out);
    EXPECT_EQ(c.files, names_in(directory.path));
  }
}

TEST(RankWriter, HelpAndVersionAreWrittenOnceOnStandardOutput) {
  for (const int count : {1, 3}) {
    temp_directory directory;
    const writer_outcome help = run_writer(count, directory.path, {"--help", "5"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ("", help.err);
    EXPECT_EQ(0U, help.out.find(own_usage));
    EXPECT_EQ(help.out.find(own_usage), help.out.rfind(own_usage)) << "more than once";
    for (const char* word : {"--parts", "--part R/N", "USAGE: recgen [-r] [-f file_name] count"}) {
      EXPECT_NE(std::string::npos, help.out.find(word)) << word;
    }
    // recgen takes the output file attached to -f only.
    EXPECT_NE(std::string::npos, help.out.find("  -fFILE ")) << help.out;
    EXPECT_EQ(std::string::npos, help.out.find("-f FILE")) << help.out;
    const writer_outcome version = run_writer(count, directory.path, {"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("recgen-mpi " RECGEN_VERSION "\n", version.out);
    EXPECT_TRUE(names_in(directory.path).empty());
  }
}

// ---- a failure at each point on each rank ----------------------------------

namespace {

// 2001 records give two marks, so lost or doubled marks would show. The count stands here as a
// word and in fault_count as a number, and both must change together.
const std::vector<std::string> fault_words = {"-l20", "1:5", "7:3", "2001"};
constexpr std::int64_t fault_count = 2001;
// The 20 columns of -l20 and two bytes of line end. All offsets below are built from it; the whole
// file has 2001 * 22 = 44,022 bytes.
constexpr std::int64_t fault_line = 22;

// The first call of its kind on a rank: the first allocation is the
// preparation's, before any file is touched.
struct fault_case {
  fault_kind kind;
  const char* name;
};

const fault_case fault_cases[] = {
    {fault_kind::allocation, "prepare"}, {fault_kind::open, "open"},         {fault_kind::write, "write"},
    {fault_kind::sync, "sync"},          {fault_kind::set_size, "set_size"},
};

// 21 bytes, shorter than any part of the fault runs, so an untouched old part can't be taken for a
// written one.
const std::string old_content = "old content, a line\r\n";

}  // namespace

// One file, new or over an older one: every run ends, the status and the
// message come once, and the file is what the status promises.
TEST(RankWriter, AFailureAnywhereIsAgreedInOneFile) {
  const std::string reference = recgen_bytes(fault_words);
  for (const fault_case& fault : fault_cases) {
    for (int count = 1; count <= 5; ++count) {
      for (int failing = 0; failing < count; ++failing) {
        for (const bool existing : {false, true}) {
          SCOPED_TRACE(std::string(fault.name) + " at rank " + std::to_string(failing) + " of " +
                       std::to_string(count) + (existing ? ", over a file" : ""));
          temp_directory directory;
          const std::string path = directory.file("out.dat");
          const std::string before = old_content + std::string(reference.size(), 'x');
          if (existing) write_file(path, before);
          const writer_outcome outcome =
              run_writer(count, directory.path, with_first({"-f" + path}, fault_words), {fault.kind, failing});
          const std::optional<std::string> file = read_file(path);
          const record_range range = part_range(fault_count, failing, count);
          const std::int64_t offset = range.first * fault_line;
          switch (fault.kind) {
            case fault_kind::allocation:
            case fault_kind::open:
              EXPECT_EQ(1, outcome.status);
              EXPECT_EQ(fault.kind == fault_kind::allocation
                            ? "Insufficient memory!\n"
                            : "I can't create output file: " + path + ": Input/output error\n",
                        outcome.err);
              // As it was, or not made.
              EXPECT_EQ(existing ? std::optional<std::string>(before) : std::nullopt, file);
              break;
            case fault_kind::write:
              // Cut at the end of the failing range's right bytes: the half
              // of its one block that it wrote.
              EXPECT_EQ(255, outcome.status);
              EXPECT_EQ("", outcome.err);
              EXPECT_EQ(reference.substr(0, static_cast<std::size_t>(offset + range.count * fault_line / 2)),
                        file.value_or("<none>"));
              break;
            case fault_kind::sync:
              // Not known to be stored: cut at the failing range's start.
              EXPECT_EQ(255, outcome.status);
              EXPECT_EQ("", outcome.err);
              EXPECT_EQ(reference.substr(0, static_cast<std::size_t>(offset)), file.value_or("<none>"));
              break;
            default:
              // Only rank 0 sizes the file.
              EXPECT_EQ(failing == 0 ? 255 : 0, outcome.status);
              EXPECT_EQ("", outcome.err);
              // Unsized, an older file keeps its tail.
              EXPECT_EQ(failing == 0 && existing ? reference + before.substr(reference.size()) : reference,
                        file.value_or("<none>"));
              break;
          }
          EXPECT_EQ(existing || file.has_value() ? std::vector<std::string>{"out.dat"} : std::vector<std::string>{},
                    names_in(directory.path));
          if (fault.kind != fault_kind::allocation && fault.kind != fault_kind::open) {
            EXPECT_EQ(recgen_marks(fault_count), outcome.out);
          }
        }
      }
    }
  }
}

// Parts, some there before: the same, part by part.
TEST(RankWriter, AFailureAnywhereIsAgreedInParts) {
  const std::string reference = recgen_bytes(fault_words);
  for (const fault_case& fault : fault_cases) {
    for (int count = 1; count <= 5; ++count) {
      for (int failing = 0; failing < count; ++failing) {
        SCOPED_TRACE(std::string(fault.name) + " at rank " + std::to_string(failing) + " of " + std::to_string(count));
        temp_directory directory;
        const std::string base = directory.file("out.dat");
        // Every other part exists before.
        for (int rank = 0; rank < count; rank += 2) write_file(part_file_name(base.c_str(), rank, count), old_content);
        const std::vector<std::string> before = names_in(directory.path);
        const writer_outcome outcome =
            run_writer(count, directory.path, with_first({"--parts", "-f" + base}, fault_words), {fault.kind, failing});
        const bool refused = fault.kind == fault_kind::allocation || fault.kind == fault_kind::open;
        const bool short_part = fault.kind == fault_kind::write || fault.kind == fault_kind::set_size;
        EXPECT_EQ(refused ? 1 : short_part ? 255 : 0, outcome.status);
        const std::string failing_name = part_file_name(base.c_str(), failing, count);
        EXPECT_EQ(fault.kind == fault_kind::allocation ? "Insufficient memory!\n"
                  : fault.kind == fault_kind::open
                      ? "I can't create output file: " + failing_name + ": Input/output error\n"
                      : "",
                  outcome.err);
        if (refused) {
          // The parts that were there are as they were; no other is left.
          EXPECT_EQ(before, names_in(directory.path));
          for (int rank = 0; rank < count; rank += 2) {
            EXPECT_EQ(old_content, read_file(part_file_name(base.c_str(), rank, count)).value_or("<none>"));
          }
          continue;
        }
        // A part that could not be cut has no marks either.
        if (fault.kind != fault_kind::set_size) {
          EXPECT_EQ(recgen_marks(fault_count), outcome.out);
        }
        for (int rank = 0; rank < count; ++rank) {
          const record_range range = part_range(fault_count, rank, count);
          std::string expected = reference.substr(static_cast<std::size_t>(range.first * fault_line),
                                                  static_cast<std::size_t>(range.count * fault_line));
          if (rank == failing && fault.kind == fault_kind::write) expected.resize(expected.size() / 2);
          // A part that could not be cut is not written.
          if (rank == failing && fault.kind == fault_kind::set_size) expected = rank % 2 == 0 ? old_content : "";
          EXPECT_EQ(expected, read_file(part_file_name(base.c_str(), rank, count)).value_or("<none>")) << rank;
        }
      }
    }
  }
}

// Each allocation on each rank, in turn: all of them are the preparation's,
// so every run ends before any file is touched, with the message once.
TEST(RankWriter, EveryAllocationThatFailsEndsBeforeAnyFile) {
  for (const bool parts : {false, true}) {
    for (int count = 1; count <= 5; ++count) {
      temp_directory directory;
      const std::vector<std::string> words =
          with_first(parts ? std::vector<std::string>{"--parts", "-fout.dat"} : std::vector<std::string>{"-fout.dat"},
                     {"-r", "-l20", "1:5", "7:3", "2001"});
      std::vector<fault_counts> counts(static_cast<std::size_t>(count));
      ASSERT_EQ(0, run_writer(count, directory.path, words, {}, &counts).status);
      ASSERT_EQ(static_cast<std::size_t>(count), counts.size());
      for (const std::string& name : names_in(directory.path)) std::filesystem::remove(directory.file(name));
      for (int failing = 0; failing < count; ++failing) {
        const std::int64_t made =
            counts[static_cast<std::size_t>(failing)][static_cast<std::size_t>(fault_kind::allocation)];
        EXPECT_LE(1, made);
        for (int nth = 1; nth <= made; ++nth) {
          SCOPED_TRACE("allocation " + std::to_string(nth) + " on rank " + std::to_string(failing) + " of " +
                       std::to_string(count) + (parts ? ", parts" : ""));
          const writer_outcome outcome =
              run_writer(count, directory.path, words, {fault_kind::allocation, failing, nth});
          EXPECT_EQ(1, outcome.status);
          EXPECT_EQ("Insufficient memory!\n", outcome.err);
          EXPECT_EQ("", outcome.out);
          EXPECT_TRUE(names_in(directory.path).empty());
        }
      }
    }
  }
}

// A device is opened and written by rank 0 alone, for every rank: a
// failure of its open, or of any of its writes, ends every rank together.
TEST(RankWriter, AFailureOfTheDeviceWrittenThroughRankZeroIsAgreed) {
  temp_directory directory;
  const std::vector<std::string> words = {"-f/dev/null", "-l20", "2001"};
  for (int count = 1; count <= 5; ++count) {
    std::vector<fault_counts> counts(static_cast<std::size_t>(count));
    ASSERT_EQ(0, run_writer(count, directory.path, words, {}, &counts).status);
    ASSERT_EQ(static_cast<std::size_t>(count), counts.size());
    const std::int64_t writes = counts[0][static_cast<std::size_t>(fault_kind::write)];
    // Rank 0 writes its block and each other rank's.
    EXPECT_EQ(count, writes);
    for (int rank = 1; rank < count; ++rank) {
      EXPECT_EQ(0, counts[static_cast<std::size_t>(rank)][static_cast<std::size_t>(fault_kind::write)]);
    }
    SCOPED_TRACE(std::to_string(count) + " ranks");
    const writer_outcome refused = run_writer(count, directory.path, words, {fault_kind::open, 0, 1});
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("I can't create output file: /dev/null: Input/output error\n", refused.err);
    for (int nth = 1; nth <= writes; ++nth) {
      const writer_outcome outcome = run_writer(count, directory.path, words, {fault_kind::write, 0, nth});
      EXPECT_EQ(255, outcome.status) << nth;
      EXPECT_EQ("", outcome.err) << nth;
    }
  }
  EXPECT_TRUE(names_in(directory.path).empty());
}

// The reproduction of a part that can't be created: the others, written
// before, are as they were, and a part the run made is gone.
TEST(RankWriter, APartThatCantBeCreatedChangesNoOtherPart) {
  temp_directory directory;
  const std::string base = directory.file("test.dat");
  const std::vector<std::string> words = {"--parts", "-f" + base, "-l20", "1:5", "7:3", "4001"};
  // Must succeed, as its four parts are what the second run is measured against.
  ASSERT_EQ(0, run_writer(4, directory.path, words).status);
  std::vector<std::string> before(4);
  for (int rank = 0; rank < 4; ++rank) {
    before[static_cast<std::size_t>(rank)] = read_file(part_file_name(base.c_str(), rank, 4)).value_or("");
  }
  std::filesystem::remove(base + ".2");
  std::filesystem::remove(base + ".3");
  // A directory can't be opened for writing, which makes rank 2 fail by itself. Rank 3's part was
  // removed above, so its rank may create the file before it learns of the failure, and must then
  // delete it.
  std::filesystem::create_directory(base + ".2");
  const writer_outcome outcome = run_writer(4, directory.path, words);
  EXPECT_EQ(1, outcome.status);
  EXPECT_EQ("I can't create output file: " + base + ".2: Is a directory\n", outcome.err);
  // Ranks 0 and 1 can open their parts, so a part emptied at opening, before all ranks have agreed
  // to go on, would show here.
  EXPECT_EQ(before[0], read_file(base + ".0").value_or("<none>"));
  EXPECT_EQ(before[1], read_file(base + ".1").value_or("<none>"));
  EXPECT_EQ((std::vector<std::string>{"test.dat.0", "test.dat.1", "test.dat.2"}), names_in(directory.path));
}

TEST(RankWriter, AFileThatCantBeCreatedIsNamedOnceWithTheSystemsText) {
  temp_directory directory;
  std::filesystem::create_directory(directory.file("test.dat"));
  // All three ranks fail on the same name, yet the message comes once.
  const writer_outcome shared = run_writer(3, directory.path, {"10"});
  EXPECT_EQ(1, shared.status);
  EXPECT_EQ("I can't create output file: test.dat: Is a directory\n", shared.err);
  std::filesystem::create_directory(directory.file("test.dat.4"));
  // Just rank 4 fails here; the list of names at the end shows that ranks 0 to 3 left no parts.
  const writer_outcome parts = run_writer(5, directory.path, {"--parts", "10"});
  EXPECT_EQ(1, parts.status);
  EXPECT_EQ("I can't create output file: test.dat.4: Is a directory\n", parts.err);
  // Both ranks fail, each on its own part, and the message names rank 0's.
  const writer_outcome missing = run_writer(2, directory.path, {"--parts", "-fmissing/out.dat", "10"});
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("I can't create output file: missing/out.dat.0: No such file or directory\n", missing.err);
  // With nothing attached to it, -f gives an empty name and 5 remains the count. In parts mode the
  // message shows the name without a part's suffix.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-f", "5"}, std::vector<std::string>{"--parts", "-f", "5"}}) {
    const writer_outcome empty = run_writer(3, directory.path, words);
    EXPECT_EQ(1, empty.status);
    EXPECT_EQ("I can't create output file: : No such file or directory\n", empty.err);
  }
  EXPECT_EQ((std::vector<std::string>{"test.dat", "test.dat.4"}), names_in(directory.path));
}

// A file-size limit on every rank (of the process): each range that fell
// short keeps the prefix it wrote, and the one file ends at the first.
TEST(RankWriter, AFullDiskEndsWith255AndKeepsThePrefixesWritten) {
  const std::vector<std::string> words = {"-l100", "1:10", "11:10", "10000"};  // 1,020,000 bytes
  const std::string reference = recgen_bytes(words);
  // 204,800 bytes, chosen against the 340,000 or so that each of three ranks has to write: every
  // part hits the limit. It is no multiple of the 102-byte record, so the prefix ends inside
  // record 2007.
  constexpr rlim_t most_bytes = rlim_t{200} * 1024;
  // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error that the ranks can handle.
  ignore_broken_pipe_and_file_size_signals();
  for (const bool parts : {false, true}) {
    SCOPED_TRACE(parts ? "parts" : "one file");
    temp_directory directory;
    const std::string base = directory.file("test.dat");
    rlimit before{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
    rlimit limited = before;
    // Lowering the soft limit alone leaves the hard one in place, so an unprivileged process can
    // raise it again afterwards.
    limited.rlim_cur = most_bytes;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    const writer_outcome outcome = run_writer(
        3, directory.path,
        with_first(parts ? std::vector<std::string>{"--parts", "-f" + base} : std::vector<std::string>{"-f" + base},
                   words));
    // The limit holds for the whole process, so it is lifted before any check can leave the test;
    // otherwise later tests would run under it.
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &before));
    EXPECT_EQ(255, outcome.status);
    EXPECT_EQ("", outcome.err);
    if (!parts) {
      // The limit is on the position in the file, not on the bytes a rank writes. Rank 0 stops at
      // 204,800, and the other ranks start beyond that and can store nothing.
      EXPECT_EQ(reference.substr(0, most_bytes), read_file(base).value_or("<none>"));
      continue;
    }
    for (int rank = 0; rank < 3; ++rank) {
      const record_range range = part_range(10000, rank, 3);
      // Each part has its own positions from 0, so each keeps 204,800 bytes of its range. The
      // substring stays inside the range as long as the range is longer than the limit.
      EXPECT_EQ(reference.substr(static_cast<std::size_t>(range.first * 102), most_bytes),
                read_file(part_file_name(base.c_str(), rank, 3)).value_or("<none>"))
          << rank;
    }
  }
}

// ---- what is not a regular file ------------------------------------------

TEST(RankWriter, DevicesAreWrittenAsRecgenWritesThem) {
  temp_directory directory;
  struct device_case {
    std::string path;
    std::string count;
    int status;
  };
  // /dev/null and /dev/zero take and discard what is written. /dev/full fails each write for lack
  // of space, so it gives 255 with 5 records but 0 with none, where there is nothing to write.
  const device_case cases[] = {
      {"/dev/null", "5", 0},
      {"/dev/zero", "3001", 0},
      {"/dev/full", "0", 0},
      {"/dev/full", "5", 255},
  };
  for (const device_case& c : cases) {
    for (int count = 1; count <= 4; ++count) {
      SCOPED_TRACE(c.path + " " + c.count + " at " + std::to_string(count));
      const writer_outcome outcome = run_writer(count, directory.path, {"-f" + c.path, c.count});
      EXPECT_EQ(c.status, outcome.status);
      EXPECT_EQ("", outcome.err);
      EXPECT_EQ(c.status == 0 ? recgen_marks(std::stoll(c.count)) : "", outcome.out);
    }
  }
  // Writing to a device must not make test.dat, or any other file, in the working directory.
  EXPECT_TRUE(names_in(directory.path).empty());
}

// One rank writes a FIFO as recgen does; more are refused before anything
// is opened (no reader is there to open it).
TEST(RankWriter, AFifoIsWrittenByOneRankAndRefusedAboveOne) {
  temp_directory directory;
  const std::string fifo = directory.file("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (int count = 2; count <= 4; ++count) {
    // Opening a FIFO for writing blocks until a reader comes, so a rank that tried it here would
    // hang until run_writer's time limit.
    const writer_outcome outcome = run_writer(count, directory.path, with_first({"-f" + fifo}, {"5"}));
    EXPECT_EQ(1, outcome.status);
    EXPECT_EQ("Not a file that several ranks can write at once: " + fifo +
                  "\n(a FIFO, socket or pipe takes one writer: write it with one rank, or write parts with --parts)\n",
              outcome.err);
  }
  const std::vector<std::string> words = {"-r", "-l20", "1:5", "7:3", "3001"};
  std::string got;
  // The reader has to run beside the writer: each open waits for the other end, and the 3001 * 22
  // = 66,022 bytes exceed the 65,536 that a Linux pipe holds by default. got is read after join(),
  // when the thread no longer writes it.
  std::thread reader([&] { got = read_file(fifo).value_or("<none>"); });
  const writer_outcome outcome = run_writer(1, directory.path, with_first({"-f" + fifo}, words));
  reader.join();
  EXPECT_EQ(0, outcome.status);
  EXPECT_EQ("", outcome.err);
  EXPECT_EQ(recgen_bytes(words), got);
  // The FIFO is still there and nothing else is: it was written through, not replaced by a regular
  // file.
  EXPECT_EQ(std::vector<std::string>{"fifo"}, names_in(directory.path));
}

TEST(RankWriter, ARankStartsASecondThreadOnlyWhereItsMachineHasProcessorsToSpare) {
  struct processors_case {
    int own;
    int ranks_on_host;
    int host_processors;
    bool may_start_threads;
    int processors;
  };
  const processors_case cases[] = {
      {15, 1, 15, true, 15},  // one rank alone
      {4, 4, 16, true, 4},    // four ranks of four processors each
      {15, 7, 15, true, 15},  // seven ranks leave each two processors
      {15, 8, 15, true, 1},   // eight do not
      {15, 15, 15, true, 1},  // a full node
      {1, 1, 15, true, 1},    // bound to one processor
      {2, 1, 2, true, 2},     // the least that pays
      {15, 1, 15, false, 1},  // MPI below MPI_THREAD_FUNNELED
      {15, 1, 1, true, 1},    // a machine whose quota leaves it one
  };
  for (const processors_case& c : cases) {
    EXPECT_EQ(c.processors, rank_processors(c.own, c.ranks_on_host, c.host_processors, c.may_start_threads))
        << c.own << " own, " << c.ranks_on_host << " ranks on " << c.host_processors << " processors"
        << (c.may_start_threads ? "" : ", no threads");
  }
}
