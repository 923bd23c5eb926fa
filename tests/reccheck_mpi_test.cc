// tests/reccheck_mpi_test.cc: whole runs of reccheck-mpi under mpirun, 1 to 5 ranks, whose reports are reccheck's to
// the byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "many_writers/part_ranges.h"
#include "tests/test_support.h"

namespace {

// 2000 records of 20 characters, in the written order (not the sorted one).
const std::vector<std::string> command = {"-l20", "1:5", "7:3", "12-15", "2000"};
constexpr std::int64_t count = 2000;
constexpr std::size_t line = 22;

// mpirun -q (no banner after a non-zero status, so that standard error is
// the program's alone), as root too, with more ranks than processors, and
// without the wait for the ranks to end after a non-zero status (about
// 2 s a run here).
run_result run_ranks(int ranks, const std::string& directory, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"-q",    "--oversubscribe",           "--allow-run-as-root",
                                    "--mca", "odls_base_sigkill_timeout", "0",
                                    "-n",    std::to_string(ranks),       RECCHECK_MPI_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return run_program(MPIEXEC_PROGRAM, directory, words);
}

run_result run_reccheck(const std::string& directory, const std::vector<std::string>& arguments) {
  return run_program(RECCHECK_BINARY, directory, arguments);
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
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

const std::string& sorted_file() {
  static const std::string file = [] {
    temp_directory directory;
    write_file(directory.file("f"), good_file());
    EXPECT_EQ(0, run_program("/bin/sh", directory.path, {"-c", "LC_ALL=C sort -k1.7,1.9 f >s"}).status);
    return read_file(directory.file("s")).value_or("");
  }();
  return file;
}

// The same report, byte for byte, and the same status.
void expect_same_report(int ranks, const std::string& directory, const std::vector<std::string>& mpi_arguments,
                        const std::vector<std::string>& reccheck_arguments) {
  SCOPED_TRACE(describe(mpi_arguments));
  const run_result expected = run_reccheck(directory, reccheck_arguments);
  const run_result result = run_ranks(ranks, directory, mpi_arguments);
  EXPECT_EQ(expected.status, result.status);
  EXPECT_EQ(expected.out, result.out);
  EXPECT_EQ(expected.err, result.err);
}

// `content` as the parts of FILE that recgen-mpi writes with `ranks`
// ranks: split where its records would be.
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

struct damage {
  const char* name;
  std::string (*apply)(const std::string& lines, std::size_t at);
};

const damage damages[] = {
    {"a changed byte",
     [](const std::string& lines, std::size_t at) {
       std::string changed = lines;
       changed[at * line + 7] = changed[at * line + 7] == '9' ? '0' : '9';
       return changed;
     }},
    {"a bad character",
     [](const std::string& lines, std::size_t at) {
       std::string changed = lines;
       changed[at * line + 2] = '\0';
       return changed;
     }},
    {"a lost line", [](const std::string& lines, std::size_t at) { return std::string(lines).erase(at * line, line); }},
    {"a doubled line",
     [](const std::string& lines, std::size_t at) {
       return std::string(lines).insert(at * line, lines.substr(at * line, line));
     }},
    {"a cut line", [](const std::string& lines, std::size_t at) { return std::string(lines).erase(at * line + 3, 5); }},
    {"LF without CR",
     [](const std::string& lines, std::size_t at) { return std::string(lines).erase(at * line + 20, 1); }},
    {"a longer line",
     [](const std::string& lines, std::size_t at) { return std::string(lines).insert(at * line, 1, '0'); }},
    {"trailing bytes", [](const std::string& lines, std::size_t) { return lines + "AAAAA"; }},
};

class ReccheckMpiTest : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(ReccheckMpiTest, GoodFilesAndSortedCopiesInBothModes) {
  const int ranks = GetParam();
  temp_directory directory;
  write_file(directory.file("test.dat"), good_file());
  write_file(directory.file("sorted.dat"), sorted_file());
  write_file(directory.file("empty"), "");
  // Parts split at line ends, given as files; an empty first file.
  write_file(directory.file("a"), good_file().substr(0, 700 * line));
  write_file(directory.file("b"), good_file().substr(700 * line));
  const std::vector<std::vector<std::string>> rows = {
      {"test.dat"},
      joined({"test.dat", "--"}, command),
      joined({"-e", "test.dat", "--"}, command),
      {"-s", "test.dat"},
      joined({"-s", "-k", "7:3", "sorted.dat", "--"}, command),
      joined({"-s", "-k7-9", "-k1:5", "sorted.dat", "--"}, command),
      joined({"-e", "sorted.dat", "--"}, command),
      {"-l20", "sorted.dat"},
      joined({"-e", "empty", "a", "empty", "b", "--"}, command),
      joined({"b", "a", "--"}, command),
      {"empty"},
      {"-e", "empty", "--", "-l7", "3"},
  };
  for (const std::vector<std::string>& row : rows) expect_same_report(ranks, directory.path, row, row);

  // recgen-mpi's parts, with fewer records than ranks too (empty parts).
  for (const std::vector<std::string>& arguments : {command, std::vector<std::string>{"-r", "-l7", "3"}}) {
    temp_directory parts;
    const std::string file = written(arguments);
    std::vector<std::string> names;
    for (int r = 0; r < ranks; ++r) {
      names.push_back(part_file_name("p.dat", r, ranks));
      const record_range range = part_range(std::stoll(arguments.back()), r, ranks);
      const std::size_t length = file.size() / static_cast<std::size_t>(std::stoll(arguments.back()));
      write_file(parts.file(names.back()), file.substr(static_cast<std::size_t>(range.first) * length,
                                                       static_cast<std::size_t>(range.count) * length));
    }
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-e"}, std::vector<std::string>{"-s"}, std::vector<std::string>{}}) {
      const std::vector<std::string> check = joined(options, {"p.dat", "--"});
      expect_same_report(ranks, parts.path, joined({"--parts"}, joined(check, arguments)),
                         joined(joined(options, names), joined({"--"}, arguments)));
    }
  }
}

TEST_P(ReccheckMpiTest, DamageInTheFirstRangeAtAnEdgeAndInTheLast) {
  const int ranks = GetParam();
  // The first line of rank 1's range, or for one rank the middle.
  const std::size_t edge = static_cast<std::size_t>(ranks > 1 ? part_range(count, 1, ranks).first : count / 2);
  const std::vector<std::vector<std::string>> option_sets = {
      joined({"--"}, command), joined({"-s", "-k", "7:3", "--"}, command), joined({"-e", "--"}, command), {"-s"}};
  // Each damage in turn with each set of options, in one file or as parts,
  // at the first line of rank 1's range or the last line before it.
  int turn = 0;
  for (const damage& d : damages) {
    for (const std::size_t at : {std::size_t{3}, turn % 2 == 0 ? edge : edge - 1, std::size_t{count - 3}}) {
      SCOPED_TRACE(std::string(d.name) + " at record " + std::to_string(at + 1));
      const std::string content = d.apply(at == 3 || at == count - 3 ? good_file() : sorted_file(), at);
      const std::vector<std::string>& options = option_sets[static_cast<std::size_t>(turn) % option_sets.size()];
      temp_directory directory;
      if ((turn++ / 4) % 2 == 0) {
        write_file(directory.file("f"), content);
        expect_same_report(ranks, directory.path, joined({"f"}, options), joined({"f"}, options));
      } else {
        const std::vector<std::string> names = write_parts(directory, content, ranks);
        expect_same_report(ranks, directory.path, joined({"--parts", "p.dat"}, options), joined(names, options));
      }
    }
  }
}

TEST_P(ReccheckMpiTest, RefusesWhatReccheckRefusesAndWhatRanksCannotShare) {
  const int ranks = GetParam();
  temp_directory directory;
  write_file(directory.file("f"), good_file());
  // Refused before any file is read, with or without --parts.
  const std::vector<std::vector<std::string>> usage_rows = {
      {},
      {"-x", "f"},
      {"-s", "f", "-k"},
      {"-e", "f"},
      {"-k", "1:3", "f"},
      {"f", "--"},
      {"f", "--", "-x", "5"},
      {"f", "--", "-l10", "1:20", "5"},
      {"-l19", "f", "--", "-l20", "5"},
  };
  bool with_parts = false;
  for (const std::vector<std::string>& row : usage_rows) {
    expect_same_report(ranks, directory.path, with_parts ? joined({"--parts"}, row) : row, row);
    with_parts = !with_parts;
  }
  const std::vector<std::vector<std::string>> file_rows = {
      {"-s", "-k", "15:7", "f"}, {"f", "missing"}, {"missing", "f"}, {"."}, {"-s", "-k", "15:7", "-l20", "missing"}};
  for (const std::vector<std::string>& row : file_rows) expect_same_report(ranks, directory.path, row, row);
  struct refusal {
    std::vector<std::string> arguments;
    std::string err;  // a text ending in "..." is a prefix
  };
  const std::string stdin_refused =
      "reccheck-mpi: standard input cannot be shared by several ranks: give the input as files\n";
  const refusal refusals[] = {
      {{"-"}, stdin_refused},
      {{"f", "-", "--", "5"}, stdin_refused},
      {{"--parts", "-"}, stdin_refused},
      {{"--parts", "f", "f"}, "reccheck-mpi: --parts takes one FILE, the name recgen-mpi --parts was given\n"},
      {{"--parts", "nothing"}, "reccheck-mpi: " + part_file_name("nothing", 0, ranks) + " on host ..."},
      // A part missing, and then the parts of more ranks than check them.
      {{"--parts", "p.dat"}, "reccheck-mpi: " + part_file_name("p.dat", ranks - 1, ranks) + " on host ..."},
      {{"--parts", "p.dat"}, "reccheck-mpi: " + part_file_name("p.dat", ranks, ranks + 1) + " on host ..."},
  };
  int step = 0;
  for (const refusal& r : refusals) {
    SCOPED_TRACE(describe(r.arguments));
    if (step == 5) {
      write_parts(directory, good_file(), ranks);
      run_program("/bin/rm", directory.path, {part_file_name("p.dat", ranks - 1, ranks)});
    }
    if (step++ == 6) write_parts(directory, good_file(), ranks + 1);
    const run_result result = run_ranks(ranks, directory.path, r.arguments);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("", result.out);
    if (r.err.size() > 3 && r.err.compare(r.err.size() - 3, 3, "...") == 0) {
      EXPECT_EQ(r.err.substr(0, r.err.size() - 3), result.err.substr(0, r.err.size() - 3));
      EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    } else {
      EXPECT_EQ(r.err, result.err);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ranks, ReccheckMpiTest, testing::Range(1, 6));
