// tests/reccheck_mpi_test.cc: what MPI adds to reccheck-mpi's check, under mpirun: the report of 1 to 5 ranks,
// reccheck's to the byte, and each way a run fails, once; ranks that see different files at one path. The tables of
// command lines, damage and failure points run in process, on threads (tests/rank_checker_test.cc).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ranges/part_ranges.h"
#include "tests/test_support.h"

namespace {

// 2000 records of 20 characters, in the written order.
const std::vector<std::string> command = {"-l20", "1:5", "7:3", "12-15", "2000"};
constexpr std::int64_t count = 2000;
constexpr std::size_t line = 22;

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

// mpirun -q (no banner after a non-zero status, so that standard error is
// the program's alone), as root too, with more ranks than processors,
// without the wait for the ranks to end after a non-zero status (about
// 2 s a run here), and with a session directory of its own: Open MPI runs
// that share the default one fail now and then.
std::vector<std::string> mpirun_words(const std::string& session) {
  return {"TMPDIR=" + session,
          MPIEXEC_PROGRAM,
          "-q",
          "--oversubscribe",
          "--allow-run-as-root",
          "--mca",
          "odls_base_sigkill_timeout",
          "0"};
}

run_result run_ranks(int ranks, const std::string& directory, const std::vector<std::string>& arguments) {
  temp_directory session;
  std::vector<std::string> words =
      joined(mpirun_words(session.path), {"-n", std::to_string(ranks), RECCHECK_MPI_BINARY});
  return run_program("/usr/bin/env", directory, joined(words, arguments));
}

// Rank 0 in `first`, rank 1 in `second`, each in its own working
// directory: a relative path names a file of each, as a path local to
// each node of a cluster does.
run_result run_in_two_directories(const std::string& first, const std::string& second,
                                  const std::vector<std::string>& arguments) {
  temp_directory session;
  std::vector<std::string> words = mpirun_words(session.path);
  words = joined(joined(words, {"-n", "1", "--wdir", first, RECCHECK_MPI_BINARY}), arguments);
  words = joined(joined(words, {":", "-n", "1", "--wdir", second, RECCHECK_MPI_BINARY}), arguments);
  return run_program("/usr/bin/env", first, words);
}

run_result run_reccheck(const std::string& directory, const std::vector<std::string>& arguments) {
  return run_program(RECCHECK_BINARY, directory, arguments);
}

std::string written(const std::vector<std::string>& arguments) {
  temp_directory directory;
  EXPECT_EQ(0, run_program(RECGEN_BINARY, directory.path, arguments).status);
  return read_file(directory.file("test.dat")).value_or("");
}

const std::string& good_file() {
  static const std::string file = written(command);
  return file;
}

// A changed byte in record `at` (from 0).
std::string changed_at(std::string content, std::size_t at) {
  char& byte = content[at * line + 7];
  byte = byte == '9' ? '0' : '9';
  return content;
}

// A changed record in each of the ranges of up to 5 ranks.
std::string damaged_file() {
  std::string content = good_file();
  for (const std::size_t at : {100, 500, 900, 1300, 1700}) content = changed_at(content, at);
  return content;
}

void expect_same(const run_result& expected, const run_result& result) {
  EXPECT_EQ(expected.status, result.status);
  EXPECT_EQ(expected.out, result.out);
  EXPECT_EQ(expected.err, result.err);
}

// With --parts: reccheck's report for the parts, then a line for each
// part with a problem (and one for records missing that name no part);
// on the output, the count of the parts.
void expect_parts_report(const run_result& expected, const run_result& result, int parts, int parts_to_write) {
  EXPECT_EQ(expected.status, result.status);
  EXPECT_EQ(expected.out + "parts: " + std::to_string(parts) + " checked, " + std::to_string(parts_to_write) +
                " to write again\n",
            result.out);
  EXPECT_EQ(0, result.err.compare(0, expected.err.size(), expected.err)) << result.err;
  std::string rest = result.err.substr(std::min(expected.err.size(), result.err.size()));
  const std::size_t unplaced = rest.find("reccheck-mpi: some records name no part");
  if (unplaced != std::string::npos) rest.resize(unplaced);
  EXPECT_EQ(parts_to_write, std::count(rest.begin(), rest.end(), '\n')) << rest;
  for (std::size_t at = 0; at < rest.size(); at = rest.find('\n', at) + 1) {
    EXPECT_EQ(0, rest.compare(at, 30, "reccheck-mpi: to write again: ")) << rest;
  }
}

// The parts that the "to write again" lines of `err` name, in order.
std::vector<std::string> parts_named(const std::string& err) {
  const std::string start = "reccheck-mpi: to write again: ";
  std::vector<std::string> parts;
  for (std::size_t at = err.find(start); at != std::string::npos; at = err.find(start, at + 1)) {
    const std::size_t name = at + start.size();
    parts.push_back(err.substr(name, err.find(" (read on host ", name) - name));
  }
  return parts;
}

std::vector<std::string> write_parts(const temp_directory& directory, const std::string& content, int ranks) {
  std::vector<std::string> names;
  for (int r = 0; r < ranks; ++r) {
    const record_range range = part_range(count, r, ranks);
    const std::size_t start = std::min(content.size(), static_cast<std::size_t>(range.first) * line);
    const std::size_t end = r + 1 == ranks
                                ? content.size()
                                : std::min(content.size(), static_cast<std::size_t>(range.first + range.count) * line);
    names.push_back(part_file_name("p.dat", r, ranks));
    write_file(directory.file(names.back()), content.substr(start, end - start));
  }
  return names;
}

class ReccheckMpiTest : public testing::TestWithParam<int> {};

}  // namespace

// Every collective of the check and of the naming passes between
// processes: a damaged file, in one file at odd rank counts and as parts
// at even ones.
TEST_P(ReccheckMpiTest, NamesTheRecordsOfADamagedFileAsReccheckDoes) {
  const int ranks = GetParam();
  temp_directory directory;
  const std::vector<std::string> against = joined({"--"}, command);
  if (ranks % 2 == 1) {
    write_file(directory.file("f"), damaged_file());
    const std::vector<std::string> arguments = joined({"f"}, against);
    expect_same(run_reccheck(directory.path, arguments), run_ranks(ranks, directory.path, arguments));
  } else {
    const std::vector<std::string> names = write_parts(directory, damaged_file(), ranks);
    // The 5 records changed are in parts 0 and 1 of 2, in each of 4.
    expect_parts_report(run_reccheck(directory.path, joined(joined({"-s"}, names), against)),
                        run_ranks(ranks, directory.path, joined({"--parts", "-s", "p.dat"}, against)), ranks, ranks);
  }
}

INSTANTIATE_TEST_SUITE_P(Ranks, ReccheckMpiTest, testing::Range(1, 6));

// Each way a run ends early, once under mpirun: the message once, from
// rank 0, and the status on every rank.
TEST(ReccheckMpi, EndsTogetherWithTheMessageOnce) {
  temp_directory directory;
  write_file(directory.file("f"), good_file());
  // reccheck's refusal of its arguments; a file missing, found by rank 0
  // after a file rank 1 reads.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-x", "f"}, std::vector<std::string>{"f", "missing", "--", "-l20", "3000"}}) {
    SCOPED_TRACE(describe(arguments));
    expect_same(run_reccheck(directory.path, arguments), run_ranks(3, directory.path, arguments));
  }
  const run_result refused = run_ranks(2, directory.path, {"f", "-"});
  EXPECT_EQ(1, refused.status);
  EXPECT_EQ("reccheck-mpi: standard input cannot be shared by several ranks: give the input as files\n", refused.err);
  // A FIFO is looked at, not opened: no rank waits for its writer.
  ASSERT_EQ(0, run_program("/usr/bin/mkfifo", directory.path, {"fifo"}).status);
  const run_result fifo = run_ranks(2, directory.path, {"fifo", "--", "0"});
  EXPECT_EQ(1, fifo.status);
  EXPECT_EQ(0U, fifo.err.find("reccheck-mpi: fifo on host ")) << fifo.err;
  EXPECT_NE(std::string::npos, fifo.err.find("not a regular file")) << fifo.err;

  const run_result help = run_ranks(3, directory.path, {"-s", "--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0U, help.out.find("Usage: reccheck-mpi [--parts] ")) << help.out;
  EXPECT_EQ(std::string::npos, help.out.find("Usage:", 1)) << help.out;
  const run_result version = run_ranks(2, directory.path, {"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("reccheck-mpi " RECGEN_VERSION "\n", version.out);
}

// A path that names another file on each node: each rank's view of it is
// compared with rank 0's, and a check that would pass what it did not read
// is refused.
TEST(ReccheckMpi, RefusesAPathThatIsNotTheSameFileOnEveryRank) {
  temp_directory first;
  temp_directory second;
  write_file(first.file("f"), good_file());
  // Of the same size, damaged where rank 1 reads.
  write_file(second.file("f"), changed_at(good_file(), 1500));
  const std::vector<std::string> arguments = joined({"f", "--"}, command);
  run_result result = run_in_two_directories(first.path, second.path, arguments);
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ(0U, result.err.find("reccheck-mpi: f on host ")) << result.err;
  EXPECT_NE(std::string::npos, result.err.find(": not the file that rank 0 finds there")) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("(a shared path), or check parts with --parts\n")) << result.err;
  EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
  // Of another size.
  write_file(second.file("f"), good_file().substr(line));
  result = run_in_two_directories(first.path, second.path, arguments);
  EXPECT_EQ(1, result.status);
  EXPECT_NE(std::string::npos, result.err.find(": a file of 43978 bytes, where rank 0 finds 44000: ")) << result.err;
}

// Node-local copies made with `cp -p`, each on a fresh file system of its
// own (a tmpfs in each rank's mount namespace): the same inode, size and
// modification time at one path, told apart only by their change times.
// A check that would pass copies it never compared is refused.
TEST(ReccheckMpi, RefusesCopiesThatOnlyTheChangeTimeTellsApart) {
  temp_directory probe;
  if (run_program("unshare", probe.path, {"-m", "sh", "-c", "mount -t tmpfs none \"$PWD\""}).status != 0) {
    GTEST_SKIP() << "no mount namespace can be had here";
  }
  temp_directory sources;
  write_file(sources.file("f"), good_file());
  temp_directory directory;
  temp_directory session;
  const std::vector<std::string> words =
      joined(joined(joined(mpirun_words(session.path), {"-n", "2"}), with_private_copy_of(sources.file("f"))),
             joined({RECCHECK_MPI_BINARY, "f", "--"}, command));
  const run_result result = run_program("/usr/bin/env", directory.path, words);
  if (!only_change_times_differ(sources.file("f"))) {
    GTEST_SKIP() << "fresh file systems here give copies other inodes: "
                 << read_file(sources.file("f.seen")).value_or("") << result.err;
  }
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_NE(std::string::npos, result.err.find(": not the file that rank 0 finds there")) << result.err;
}

// Parts on the disks of the nodes that wrote them: each rank reads the
// part that only its node holds.
TEST(ReccheckMpi, ReadsEachPartWhereItLies) {
  temp_directory first;
  temp_directory second;
  temp_directory both;
  const std::vector<std::string> names = write_parts(both, damaged_file(), 2);
  write_file(first.file(names[0]), read_file(both.file(names[0])).value_or(""));
  write_file(second.file(names[1]), read_file(both.file(names[1])).value_or(""));
  const std::vector<std::string> against = joined({"--"}, command);
  expect_parts_report(run_reccheck(both.path, joined(names, against)),
                      run_in_two_directories(first.path, second.path, joined({"--parts", "p.dat"}, against)), 2, 2);
  // A part that the node of its rank lacks is named with that host, after
  // the other part's check.
  std::remove(second.file(names[1]).c_str());
  for (const char* exact : {"-s", "-e"}) {
    const run_result result =
        run_in_two_directories(first.path, second.path, joined({"--parts", exact, "p.dat"}, against));
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.out.find("\nparts: 1 checked, 2 to write again\n")) << result.out;
    EXPECT_NE(std::string::npos, result.err.find("reccheck-mpi: " + names[1] + " on host ")) << result.err;
    EXPECT_EQ(names, parts_named(result.err)) << result.err;
  }
}

// A part short by whole records (README's example, as a lost disk leaves
// it): with -e that part alone is named, in its own range; without -e no
// good part is.
TEST(ReccheckMpi, NamesThePartThatIsShortAndNoOther) {
  temp_directory directory;
  const std::vector<std::string> example = {"-l20", "1:5", "7:3", "12-15", "100000"};
  const run_result wrote = run_program(
      "/usr/bin/env", directory.path,
      joined(joined(mpirun_words(directory.file("session")), {"-n", "4", RECGEN_MPI_BINARY, "--parts"}), example));
  ASSERT_EQ(0, wrote.status) << wrote.err;
  const std::string part = directory.file("test.dat.1");
  write_file(part, read_file(part).value_or("").substr(0, 220000));  // 10000 whole records of 25000
  run_result result = run_ranks(4, directory.path, joined({"--parts", "-e", "test.dat", "--"}, example));
  EXPECT_EQ(2, result.status);
  EXPECT_EQ(std::vector<std::string>{"test.dat.1"}, parts_named(result.err)) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("): record 10001 (byte 220000): the part ends after 10000 of its "
                                               "25000 records, records 25001 to 50000 of the command line\n"))
      << result.err;
  EXPECT_NE(std::string::npos, result.out.find("\nparts: 4 checked, 1 to write again\n")) << result.out;
  result = run_ranks(4, directory.path, joined({"--parts", "test.dat", "--"}, example));
  EXPECT_EQ(2, result.status);
  for (const std::string& named : parts_named(result.err)) EXPECT_EQ("test.dat.1", named) << result.err;
}
