// tests/mpi_end_to_end_test.cc: whole runs of recgen-mpi under mpirun, 1 to 5 ranks, checked to the byte against
// recgen's own runs: what the MPI engine adds (the processes, mpirun's streams). The tables run on the
// thread engine in process (tests/rank_writer_test.cc).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ranges/part_ranges.h"
#include "tests/command_line_errors.h"
#include "tests/test_support.h"

namespace {

const tested_tool& recgen_mpi() {
  static const tested_tool tool = tool_from("RECGEN_MPI_TEST_PROGRAM", RECGEN_MPI_BINARY);
  return tool;
}

// A session directory of the tests' own for mpirun (other Open MPI runs on
// the machine share the default one, and their locks with it).
const std::string& session_directory() {
  static const temp_directory directory;
  return directory.path;
}

// mpirun -q (no banner after a non-zero status, so that standard error is
// the program's alone), as root too, with more ranks than processors, and
// no wait before the ranks of a failed run are killed.
std::vector<std::string> mpirun_words(int ranks) {
  return {"TMPDIR=" + session_directory(),
          MPIEXEC_PROGRAM,
          "-q",
          "--oversubscribe",
          "--allow-run-as-root",
          "--mca",
          "odls_base_sigkill_timeout",
          "0",
          "-n",
          std::to_string(ranks)};
}

constexpr const char* env_program = "/usr/bin/env";

run_result run_ranks(int ranks, const std::string& directory, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = mpirun_words(ranks);
  words.push_back(recgen_mpi().program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return run_program(env_program, directory, words);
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

// One command line each mode runs under mpirun at each count of ranks:
// random fields, marks, a relative -f, ranges not all of one size.
const std::vector<std::string> one_file_words = {"-fout.dat", "-r", "-l20", "1:5", "7:3", "2203"};
const std::vector<std::string> parts_words = {"-fout.dat", "-l32", "1:5", "7:3", "20:13", "3001"};

// Over an existing longer file: the new one ends where recgen's does.
void expect_one_file_as_recgens(int ranks) {
  const recgen_run reference = run_recgen_alone(one_file_words, "out.dat");
  ASSERT_EQ(0, reference.result.status);
  temp_directory directory;
  write_file(directory.file("out.dat"), std::string(reference.file.size() + 70000, 'x'));
  const run_result result = run_ranks(ranks, directory.path, one_file_words);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(reference.result.out, result.out) << "the marks differ";
  EXPECT_EQ(reference.file, read_file(directory.file("out.dat")).value_or("<none>"));
  EXPECT_EQ(std::vector<std::string>{"out.dat"}, names_in(directory.path));
}

// The parts in order are recgen's file; at 3 ranks the last, written alone
// with --part R/N (one process, without mpirun), is its rank's.
void expect_parts_as_recgens_file(int ranks) {
  const recgen_run reference = run_recgen_alone(parts_words, "out.dat");
  temp_directory directory;
  const run_result result = run_ranks(ranks, directory.path, with_first("--parts", parts_words));
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(reference.result.out, result.out) << "the marks differ";
  std::vector<std::string> names;
  std::string joined;
  for (int rank = 0; rank < ranks; ++rank) {
    names.push_back(part_file_name("out.dat", rank, ranks));
    joined += read_file(directory.file(names.back())).value_or("<none>");
  }
  EXPECT_EQ(reference.file, joined);
  EXPECT_EQ(names, names_in(directory.path));
  // Each part written alone is checked in process; one run, without mpirun.
  if (ranks != 3) return;
  temp_directory alone;
  const std::string part_of = std::to_string(ranks - 1) + "/" + std::to_string(ranks);
  const run_result one = run_tool(recgen_mpi(), alone.path, with_first("--part", with_first(part_of, parts_words)));
  EXPECT_EQ(0, one.status) << part_of;
  EXPECT_EQ("", one.err);
  EXPECT_EQ(read_file(directory.file(names.back())), read_file(alone.file(names.back()))) << part_of;
  EXPECT_EQ(std::vector<std::string>{names.back()}, names_in(alone.path));
}

}  // namespace

// One test per count of ranks, so that ctest runs them side by side.
TEST(RecgenMpiOneFile, IsRecgensFileWith1Rank) { expect_one_file_as_recgens(1); }
TEST(RecgenMpiOneFile, IsRecgensFileWith2Ranks) { expect_one_file_as_recgens(2); }
TEST(RecgenMpiOneFile, IsRecgensFileWith3Ranks) { expect_one_file_as_recgens(3); }
TEST(RecgenMpiOneFile, IsRecgensFileWith4Ranks) { expect_one_file_as_recgens(4); }
TEST(RecgenMpiOneFile, IsRecgensFileWith5Ranks) { expect_one_file_as_recgens(5); }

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

// --part R/N is one process's work and starts no MPI: it runs where MPI
// can't start, such as a Slurm task without PMIx (Open MPI, seeing
// Slurm's variables, would end in MPI_Init with status 1). Its part and
// its refusals are those it gives anywhere.
TEST(RecgenMpi, APartIsWrittenWhereMpiCannotStart) {
  const std::vector<std::string> arguments = {"-l20", "1:5", "7:3", "1201"};
  const recgen_run reference = run_recgen_alone(arguments, "test.dat");
  const std::vector<std::string> slurm_task = {"SLURM_JOBID=7",   "SLURM_JOB_ID=7",
                                               "SLURM_STEP_ID=0", "SLURM_NODELIST=localhost",
                                               "SLURM_PROCID=0",  "SLURM_STEP_NUM_TASKS=1"};
  const auto in_slurm_task = [&](const std::string& directory, const std::vector<std::string>& words) {
    std::vector<std::string> all = slurm_task;
    all.push_back(recgen_mpi().program);
    all.insert(all.end(), words.begin(), words.end());
    return run_program(env_program, directory, all);
  };
  temp_directory directory;
  const run_result part = in_slurm_task(directory.path, with_first("--part", with_first("1/3", arguments)));
  EXPECT_EQ(0, part.status);
  EXPECT_EQ("", part.err);
  const record_range range = part_range(1201, 1, 3);
  EXPECT_EQ(
      reference.file.substr(static_cast<std::size_t>(range.first) * 22, static_cast<std::size_t>(range.count) * 22),
      read_file(directory.file("test.dat.1")).value_or("<none>"));
  EXPECT_EQ(std::vector<std::string>{"test.dat.1"}, names_in(directory.path));
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"--part", "3/3", "5"}, std::vector<std::string>{"--part", "0/2", "-l", "5"}}) {
    SCOPED_TRACE(describe(refused));
    temp_directory here;
    temp_directory there;
    const run_result anywhere = run_tool(recgen_mpi(), here.path, refused);
    const run_result task = in_slurm_task(there.path, refused);
    EXPECT_EQ(1, task.status);
    EXPECT_EQ(anywhere.status, task.status);
    EXPECT_EQ(anywhere.err, task.err);
    EXPECT_TRUE(names_in(there.path).empty());
  }
}

// The table runs in process; under mpirun, the message once from rank 0's
// standard error, in each mode.
TEST(RecgenMpi, CommandLineErrorsAreRecgensOnceWithItsStatus) {
  for (const bool parts : {false, true}) {
    const command_line_error& row = command_line_errors()[parts ? 0 : 1];
    SCOPED_TRACE(describe(row.arguments));
    temp_directory directory;
    const run_result result =
        run_ranks(3, directory.path, parts ? with_first("--parts", row.arguments) : row.arguments);
    EXPECT_EQ(row.status, result.status);
    // With none of recgen's arguments, the program's own usage first.
    EXPECT_EQ(
        (row.arguments.empty() ? "USAGE: recgen-mpi [--parts | --part R/N] [recgen's arguments]\n" : "") + row.message,
        result.err);
    EXPECT_EQ("", result.out);
    EXPECT_TRUE(names_in(directory.path).empty());
  }
}

TEST(RecgenMpi, AnEmptyPathFailsAsInRecgenBeforeAnyPartExists) {
  const recgen_run reference = run_recgen_alone({"-f", "5"}, "test.dat");
  ASSERT_EQ(1, reference.result.status);
  // The one file's case runs in process.
  temp_directory directory;
  const run_result result = run_ranks(3, directory.path, {"--parts", "-f", "5"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(reference.result.err, result.err);
  EXPECT_TRUE(names_in(directory.path).empty());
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
    const run_result result = run_program(env_program, directory.path, words);
    EXPECT_EQ(255, result.status);
    EXPECT_EQ("", result.err) << "255 comes with nothing printed, as from recgen";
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
// sees a path that is not shared: the one file is refused, and the file
// rank 0 made for it is gone again, as is an older one's content kept.
// Needs `unshare -m` and mount rights (root).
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
  const run_result result = run_program(env_program, directory.path, words);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(
      "Not the same file on every rank: test.dat\n"
      "(write it where every node sees the same file, or write parts with --parts)\n",
      result.err);
  EXPECT_TRUE(names_in(directory.path).empty());
  write_file(directory.file("test.dat"), "old\n");
  const run_result again = run_program(env_program, directory.path, words);
  EXPECT_EQ(1, again.status);
  EXPECT_EQ("old\n", read_file(directory.file("test.dat")).value_or("<none>"));
}

// Node-local copies made with `cp -p`, each on a fresh file system of its
// own (a tmpfs in each rank's mount namespace): the same inode, size and
// modification time at one path, told apart only by their change times.
// The one file is refused, as a path that is not shared.
TEST(RecgenMpi, RefusesCopiesThatOnlyTheChangeTimeTellsApart) {
  temp_directory probe;
  if (run_program("unshare", probe.path, {"-m", "sh", "-c", "mount -t tmpfs none \"$PWD\""}).status != 0) {
    GTEST_SKIP() << "no mount namespace can be had here";
  }
  temp_directory sources;
  const std::vector<std::string> arguments = {"-l20", "1:5", "7:3", "100"};
  ASSERT_EQ(0, run_program(RECGEN_BINARY, sources.path, arguments).status);
  temp_directory directory;
  std::vector<std::string> words = mpirun_words(2);
  const std::vector<std::string> copy = with_private_copy_of(sources.file("test.dat"));
  words.insert(words.end(), copy.begin(), copy.end());
  words.push_back(recgen_mpi().program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  const run_result result = run_program(env_program, directory.path, words);
  if (!only_change_times_differ(sources.file("test.dat"))) {
    GTEST_SKIP() << "fresh file systems here give copies other inodes: "
                 << read_file(sources.file("test.dat.seen")).value_or("") << result.err;
  }
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(
      "Not the same file on every rank: test.dat\n"
      "(write it where every node sees the same file, or write parts with --parts)\n",
      result.err);
}

// Each part is opened as it is; none is cut before every rank holds its
// own: a part that can't be created leaves the others as they were.
TEST(RecgenMpi, APartThatCantBeCreatedChangesNoOtherPart) {
  temp_directory directory;
  const std::vector<std::string> words = {"--parts", "-l20", "1:5", "7:3", "4001"};
  ASSERT_EQ(0, run_ranks(4, directory.path, words).status);
  const std::optional<std::string> first = read_file(directory.file("test.dat.0"));
  const std::optional<std::string> last = read_file(directory.file("test.dat.3"));
  std::filesystem::remove(directory.file("test.dat.2"));
  std::filesystem::create_directory(directory.file("test.dat.2"));
  const run_result result = run_ranks(4, directory.path, words);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("I can't create output file: test.dat.2: Is a directory\n", result.err);
  EXPECT_EQ(first, read_file(directory.file("test.dat.0")));
  EXPECT_EQ(last, read_file(directory.file("test.dat.3")));
}

// Names that an MPI-IO layer takes badly (one of a single character
// without a directory, which it may read as a driver's prefix; a last part
// of 250 characters, too long for the files it makes beside it) are written
// as recgen writes them, and nothing else appears beside them.
TEST(RecgenMpi, ShortAndLongNamesAreWrittenAndNothingBesideThem) {
  temp_directory directory;
  const recgen_run reference = run_recgen_alone({"-fb", "5"}, "b");
  write_file(directory.file("b"), "old\n");
  const run_result short_name = run_ranks(2, directory.path, {"-fb", "5"});
  EXPECT_EQ(0, short_name.status);
  EXPECT_EQ("", short_name.err);
  EXPECT_EQ(reference.file, read_file(directory.file("b")).value_or("<none>"));
  const std::string long_name(250, 'n');
  write_file(directory.file(long_name), "old\n");
  const run_result long_one = run_ranks(3, directory.path, {"-f" + long_name, "5"});
  EXPECT_EQ(0, long_one.status);
  EXPECT_EQ("", long_one.err);
  EXPECT_EQ(reference.file, read_file(directory.file(long_name)).value_or("<none>"));
  EXPECT_EQ(std::vector<std::string>({"b", long_name}), names_in(directory.path));
}

// Rank 0 writes a device with every rank's lines; a FIFO takes one writer
// and is refused above one rank, before it is opened (no reader waits).
TEST(RecgenMpi, DevicesAreWrittenAsRecgenWritesThemAndAFifoIsRefused) {
  temp_directory directory;
  // Not the same file on every rank before: the token could not be read back.
  const run_result null = run_ranks(2, directory.path, {"-f/dev/null", "3001"});
  EXPECT_EQ(0, null.status);
  EXPECT_EQ("", null.err);
  EXPECT_EQ("...", null.out);
  const run_result full = run_ranks(3, directory.path, {"-f/dev/full", "5"});
  EXPECT_EQ(255, full.status);
  EXPECT_EQ("", full.err);
  ASSERT_EQ(0, run_program("/usr/bin/mkfifo", directory.path, {"fifo"}).status);
  const run_result fifo = run_ranks(2, directory.path, {"-ffifo", "5"});
  EXPECT_EQ(1, fifo.status);
  EXPECT_EQ(
      "Not a file that several ranks can write at once: fifo\n"
      "(a FIFO, socket or pipe takes one writer: write it with one rank, or write parts with --parts)\n",
      fifo.err);
  EXPECT_EQ(std::vector<std::string>{"fifo"}, names_in(directory.path));
}

// recgen-mpi's own words, once under mpirun.
TEST(RecgenMpi, HelpIsWrittenOnceAndPartIsRefusedWithSeveralRanks) {
  temp_directory directory;
  const run_result help = run_ranks(2, directory.path, {"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ("", help.err);
  const std::string usage = "USAGE: recgen-mpi [--parts | --part R/N] [recgen's arguments]\n";
  EXPECT_EQ(0U, help.out.find(usage));
  EXPECT_EQ(0U, help.out.rfind(usage)) << "more than once";
  const run_result part = run_ranks(2, directory.path, {"--part", "0/2", "5"});
  EXPECT_EQ(1, part.status);
  EXPECT_EQ(
      "recgen-mpi: --part R/N is one process's work: every rank would write the same part\n"
      "(start it without mpirun, or with one rank)\n",
      part.err);
  EXPECT_TRUE(names_in(directory.path).empty());
}

// Rank 2 sees the directory read-only (a bind mount of its own): the same
// file, which it cannot open through MPI-IO. Its reason ends the run on
// every rank (no rank waits in a collective open or close), an older file
// is as it was and one the run made is gone. Needs `unshare -m` and mount
// rights (root).
TEST(RecgenMpi, ARankThatCannotOpenTheFileEndsTheRunWithItsReason) {
  temp_directory probe;
  if (run_program("unshare", probe.path, {"-m", "sh", "-c", "mount --bind -o ro \"$PWD\" \"$PWD\""}).status != 0) {
    GTEST_SKIP() << "no mount namespace can be had here";
  }
  temp_directory directory;
  const std::string read_only_view =
      "if [ \"$OMPI_COMM_WORLD_RANK\" = 2 ]; then exec unshare -m sh -c "
      "'mount --bind -o ro \"$PWD\" \"$PWD\" && cd \"$PWD\" && exec \"$0\" \"$@\"' \"$0\" \"$@\"; fi; "
      "exec \"$0\" \"$@\"";
  std::vector<std::string> words = mpirun_words(3);
  words.insert(words.end(), {"/bin/sh", "-c", read_only_view, recgen_mpi().program, "-l20", "100"});
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "over a file" : "a new file");
    if (existing) write_file(directory.file("test.dat"), "old\n");
    const run_result result = run_program(env_program, directory.path, words);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(0U, result.err.find("I can't create output file: test.dat: ")) << result.err;
    EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    if (existing) {
      EXPECT_EQ("old\n", read_file(directory.file("test.dat")).value_or("<none>"));
      std::filesystem::remove(directory.file("test.dat"));
    }
    EXPECT_TRUE(names_in(directory.path).empty());
  }
}
