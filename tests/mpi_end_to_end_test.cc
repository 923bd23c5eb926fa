// tests/mpi_end_to_end_test.cc: whole runs of recgen-mpi under mpirun, 1 to 5 ranks, checked to the byte against
// recgen's own runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "many_writers/part_ranges.h"
#include "tests/command_line_errors.h"
#include "tests/test_support.h"

namespace {

const tested_tool& recgen_mpi() {
  static const tested_tool tool = tool_from("RECGEN_MPI_TEST_PROGRAM", RECGEN_MPI_BINARY);
  return tool;
}

// mpirun -q (no banner after a non-zero status, so that standard error is
// the program's alone), as root too, with more ranks than processors.
std::vector<std::string> mpirun_words(int ranks) {
  return {"-q", "--oversubscribe", "--allow-run-as-root", "-n", std::to_string(ranks)};
}

run_result run_ranks(int ranks, const std::string& directory, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = mpirun_words(ranks);
  words.push_back(recgen_mpi().program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return run_program(MPIEXEC_PROGRAM, directory, words);
}

std::vector<std::string> with_first(const std::string& first, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {first};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " [" + argument + "]";
  return text;
}

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.size() <= start.size() && start.compare(0, text.size(), text) == 0;
}

// What recgen itself writes for `arguments`, to `file_name` in a fresh directory.
struct recgen_run {
  run_result result;
  std::string file;
};

recgen_run run_recgen_alone(const std::vector<std::string>& arguments, const std::string& file_name) {
  temp_directory directory;
  recgen_run run;
  run.result = run_recgen(directory.path, arguments);
  run.file = read_file(directory.file(file_name)).value_or("<none>");
  return run;
}

struct bytes_case {
  std::vector<std::string> arguments;
  std::string file_name = "test.dat";
};

const std::vector<bytes_case>& bytes_cases() {
  static const std::vector<bytes_case> cases = {
      {{"2500"}},
      {{"3"}},  // fewer records than ranks
      {{"0"}},
      {{"-l7", "1"}},
      {{"-l32", "1:5", "7:3", "20:13", "3001"}},
      {{"-fout.dat", "-l12", "1:3", "5:4", "1234"}, "out.dat"},
      {{"-r", "-l20", "1:5", "7:3", "2200"}},
      {{"-r", "-l7", "4"}},
      // Narrow random fields of widths 1 and 2 in a run of 16.
      {{"-r", "-l32", "1:1", "2:1", "3:2", "5:1", "6:2", "8:1", "9:1", "10:1", "11:1", "12:1", "13:2", "15:1", "16:1",
        "17:1", "18:1", "19:2", "1500"}},
      {{"-r", "-l150", "1:99", "100:50", "1001"}},
  };
  return cases;
}

void expect_one_file_as_recgens(int ranks) {
  for (const bytes_case& c : bytes_cases()) {
    SCOPED_TRACE(describe(c.arguments));
    const recgen_run reference = run_recgen_alone(c.arguments, c.file_name);
    ASSERT_EQ(0, reference.result.status);
    for (const bool existing : {false, true}) {
      temp_directory directory;
      // A longer file before: the new one ends where recgen's does.
      if (existing) write_file(directory.file(c.file_name), std::string(reference.file.size() + 70000, 'x'));
      const run_result result = run_ranks(ranks, directory.path, c.arguments);
      EXPECT_EQ(0, result.status);
      EXPECT_EQ("", result.err);
      EXPECT_EQ(reference.result.out, result.out) << "the marks differ";
      EXPECT_EQ(reference.file, read_file(directory.file(c.file_name)).value_or("<none>"));
      EXPECT_EQ(std::vector<std::string>{c.file_name}, names_in(directory.path));
    }
  }
}

void expect_parts_as_recgens_file(int ranks) {
  for (const bytes_case& c : bytes_cases()) {
    SCOPED_TRACE(describe(c.arguments));
    const recgen_run reference = run_recgen_alone(c.arguments, c.file_name);
    temp_directory directory;
    const run_result result = run_ranks(ranks, directory.path, with_first("--parts", c.arguments));
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(reference.result.out, result.out) << "the marks differ";
    std::vector<std::string> names;
    std::string joined;
    for (int rank = 0; rank < ranks; ++rank) {
      names.push_back(part_file_name(c.file_name.c_str(), rank, ranks));
      const std::optional<std::string> part = read_file(directory.file(names.back()));
      ASSERT_TRUE(part.has_value()) << "no part " << names.back();
      joined += *part;
      // The same part, written alone.
      temp_directory alone;
      const std::string part_of = std::to_string(rank) + "/" + std::to_string(ranks);
      const run_result one = run_tool(recgen_mpi(), alone.path, with_first("--part", with_first(part_of, c.arguments)));
      EXPECT_EQ(0, one.status) << part_of;
      EXPECT_EQ("", one.err);
      EXPECT_EQ(*part, read_file(alone.file(names.back())).value_or("<none>")) << part_of;
      EXPECT_EQ(std::vector<std::string>{names.back()}, names_in(alone.path));
    }
    EXPECT_EQ(reference.file, joined);
    EXPECT_EQ(names, names_in(directory.path));
  }
}

// Every row of the table: recgen's message once, its status, and no file.
void expect_command_line_errors(int ranks, bool parts) {
  for (const command_line_error& row : command_line_errors()) {
    SCOPED_TRACE(describe(row.arguments));
    temp_directory directory;
    const run_result result =
        run_ranks(ranks, directory.path, parts ? with_first("--parts", row.arguments) : row.arguments);
    EXPECT_EQ(row.status, result.status);
    EXPECT_EQ(row.message, result.err);
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(names_in(directory.path).empty());
  }
}

}  // namespace

// One test per count of ranks, so that ctest runs them side by side.
TEST(RecgenMpiOneFile, IsRecgensFileWith1Rank) { expect_one_file_as_recgens(1); }
TEST(RecgenMpiOneFile, IsRecgensFileWith2Ranks) { expect_one_file_as_recgens(2); }
TEST(RecgenMpiOneFile, IsRecgensFileWith3Ranks) { expect_one_file_as_recgens(3); }
TEST(RecgenMpiOneFile, IsRecgensFileWith4Ranks) { expect_one_file_as_recgens(4); }
TEST(RecgenMpiOneFile, IsRecgensFileWith5Ranks) { expect_one_file_as_recgens(5); }

// The parts in order are recgen's file, and each part written alone with
// --part R/N is rank R's.
TEST(RecgenMpiParts, AreRecgensFileWith1Rank) { expect_parts_as_recgens_file(1); }
TEST(RecgenMpiParts, AreRecgensFileWith2Ranks) { expect_parts_as_recgens_file(2); }
TEST(RecgenMpiParts, AreRecgensFileWith3Ranks) { expect_parts_as_recgens_file(3); }
TEST(RecgenMpiParts, AreRecgensFileWith4Ranks) { expect_parts_as_recgens_file(4); }
TEST(RecgenMpiParts, AreRecgensFileWith5Ranks) { expect_parts_as_recgens_file(5); }

// Without mpirun: one rank, recgen's file.
TEST(RecgenMpi, StartedAloneWritesRecgensFile) {
  const std::vector<std::string> arguments = {"-r", "-l20", "1:5", "7:3", "1200"};
  const recgen_run reference = run_recgen_alone(arguments, "test.dat");
  temp_directory directory;
  const run_result result = run_tool(recgen_mpi(), directory.path, arguments);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(reference.result.out, result.out);
  EXPECT_EQ(reference.file, read_file(directory.file("test.dat")).value_or("<none>"));
}

TEST(RecgenMpi, CommandLineErrorsAreRecgensOnceWithItsStatus) { expect_command_line_errors(3, false); }

TEST(RecgenMpi, CommandLineErrorsWithPartsAreRecgensOnceWithItsStatus) { expect_command_line_errors(4, true); }

TEST(RecgenMpi, AnEmptyPathFailsAsInRecgenBeforeAnyPartExists) {
  const recgen_run reference = run_recgen_alone({"-f", "5"}, "test.dat");
  ASSERT_EQ(1, reference.result.status);
  for (const bool parts : {false, true}) {
    temp_directory directory;
    const run_result result =
        run_ranks(3, directory.path, parts ? with_first("--parts", {"-f", "5"}) : std::vector<std::string>{"-f", "5"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(reference.result.err, result.err);
    EXPECT_TRUE(names_in(directory.path).empty());
  }
}

TEST(RecgenMpi, AFileThatCantBeCreatedIsNamedOnceWithTheSystemsText) {
  // The shared file.
  {
    temp_directory directory;
    std::filesystem::create_directory(directory.file("test.dat"));
    const run_result result = run_ranks(3, directory.path, {"10"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("I can't create output file: test.dat: Is a directory\n", result.err);
  }
  // The parts: the lowest rank that fails is named.
  {
    temp_directory directory;
    std::filesystem::create_directory(directory.file("test.dat.2"));
    std::filesystem::create_directory(directory.file("test.dat.4"));
    const run_result result = run_ranks(5, directory.path, {"--parts", "10"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("I can't create output file: test.dat.2: Is a directory\n", result.err);
  }
  {
    temp_directory directory;
    const run_result result = run_ranks(2, directory.path, {"--parts", "-fmissing/out.dat", "10"});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("I can't create output file: missing/out.dat.0: No such file or directory\n", result.err);
  }
}

// A full disk, made by a file-size limit on each rank: status 255, and
// every file a prefix of what it should hold.
TEST(RecgenMpi, AFullDiskEndsWith255AndLeavesOnlyPrefixes) {
  const std::vector<std::string> arguments = {"-l100", "1:10", "11:10", "10000"};  // 1,020,000 bytes
  const recgen_run reference = run_recgen_alone(arguments, "test.dat");
  constexpr std::size_t most_bytes = std::size_t{200} * 1024;  // "ulimit -f 200", in blocks of 512 or 1024 bytes
  const int ranks = 3;
  for (const bool parts : {false, true}) {
    SCOPED_TRACE(parts ? "parts" : "one file");
    temp_directory directory;
    std::vector<std::string> words = mpirun_words(ranks);
    words.insert(words.end(), {"/bin/sh", "-c", "ulimit -f 200 && exec \"$0\" \"$@\"", recgen_mpi().program});
    if (parts) words.push_back("--parts");
    words.insert(words.end(), arguments.begin(), arguments.end());
    const run_result result = run_program(MPIEXEC_PROGRAM, directory.path, words);
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(std::string::npos, result.err.find("I can't")) << result.err;
    if (!parts) {
      const std::string file = read_file(directory.file("test.dat")).value_or("<none>");
      EXPECT_LE(file.size(), most_bytes);
      EXPECT_TRUE(starts_with(file, reference.file)) << "not a prefix of recgen's file";
      continue;
    }
    for (int rank = 0; rank < ranks; ++rank) {
      const record_range range = part_range(10000, rank, ranks);
      const std::string expected = reference.file.substr(static_cast<std::size_t>(range.first * 102),
                                                         static_cast<std::size_t>(range.count * 102));
      const std::string part = read_file(directory.file(part_file_name("test.dat", rank, ranks))).value_or("<none>");
      EXPECT_LT(part.size(), expected.size());
      EXPECT_TRUE(starts_with(part, expected)) << "part " << rank << " is not a prefix of its range";
    }
  }
}

// Rank 2 sees a directory of its own in place of the shared one (a tmpfs
// mounted there in a mount namespace of its own), as a rank on another node
// sees a path that is not shared: the one file is refused, and nothing is
// left in it. Needs `unshare -m` and mount rights (root).
TEST(RecgenMpi, RefusesAFileThatIsNotTheSameOnEveryRank) {
  temp_directory probe;
  if (run_program("unshare", probe.path, {"-m", "sh", "-c", "mount -t tmpfs none \"$PWD\""}).status != 0) {
    GTEST_SKIP() << "no mount namespace can be had here";
  }
  temp_directory directory;
  const std::string private_view =
      "if [ \"$OMPI_COMM_WORLD_RANK\" = 2 ]; then exec unshare -m sh -c "
      "'mount -t tmpfs none \"$PWD\" && cd \"$PWD\" && exec \"$0\" \"$@\"' \"$0\" \"$@\"; fi; exec \"$0\" \"$@\"";
  std::vector<std::string> words = mpirun_words(3);
  words.insert(words.end(), {"/bin/sh", "-c", private_view, recgen_mpi().program, "-l20", "100"});
  const run_result result = run_program(MPIEXEC_PROGRAM, directory.path, words);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(
      "Not the same file on every rank: test.dat\n"
      "(write it where every node sees the same file, or write parts with --parts)\n",
      result.err);
  EXPECT_EQ("", read_file(directory.file("test.dat")).value_or("<none>"));
}
