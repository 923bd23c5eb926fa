// tests/reccheck_end_to_end_test.cc: whole runs of the built reccheck on files that recgen wrote, whole or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/reccheck_runs.h"
#include "tests/test_support.h"

namespace {

// The exact usage text. Expected messages of usage errors end with it and the help must start with
// it, so a change to reccheck's options has to be made here as well, down to the spaces and the
// final line end.
const std::string usage =
    "Usage: reccheck [-q] [-s] [-e] [-t] [-j N] [-l LENGTH] [-k start:width | -k start-end]... [-o REPORT] [--part "
    "R/N] "
    "FILE... [-- RECGEN-ARGUMENT...]\n"
    "       reccheck --combine [-q] [-o REPORT] REPORT... [-- RECGEN-ARGUMENT...]\n";

// 2000 records of 20 characters: letters cycle by 26, numbers by 1000, so
// the written order is not the sorted one.
const std::vector<std::string> command = {"-l20", "1:5", "7:3", "12-15", "2000"};
// 20 characters and CR LF. Most byte positions in the tests follow from it: the record at index i,
// from 0, starts at byte i * 22, and messages call it record i + 1. Record 27, for instance,
// starts at byte 26 * 22 = 572.
constexpr std::size_t line_length = 22;

// Adds "--" and the arguments that wrote the file, so that reccheck compares its input with what
// recgen would write. The list is taken by value: the caller's own copy stays as it was, and
// options and file names must already be in it, since what follows "--" is recgen's.
std::vector<std::string> with_command(std::vector<std::string> arguments) {
  arguments.push_back("--");
  arguments.insert(arguments.end(), command.begin(), command.end());
  return arguments;
}

// `posix_text` and a line end for a POSIX reccheck; for a Windows one,
// "...": any text of its system's after the start of the message.
std::string system_text(const std::string& posix_text) {
  // The "..." works together with expect_message, which reads it as "any text from here" where it
  // ends the expected message. Callers therefore put this text last; something appended after it
  // would turn the dots into literal characters.
  return reccheck_under_test().is_windows ? "..." : posix_text + "\n";
}

// Runs recgen in `directory` and returns the bytes of test.dat, the name it writes when the
// arguments give no -f. A second call in the same directory replaces the file. Neither a failed
// run nor a missing file stops the test; the latter gives an empty string, which is why several
// callers assert the size before they cut the text up.
std::string written_file(const temp_directory& directory, const std::vector<std::string>& arguments) {
  EXPECT_EQ(0, run_recgen(directory.path, arguments).status);
  return read_file(directory.file("test.dat")).value_or("");
}

// `record` counts from 0, and the line comes with its CR LF, so it can be put straight back into a
// file of such lines. It holds for records of 20 characters alone.
std::string line_at(const std::string& file, std::size_t record) {
  return file.substr(record * line_length, line_length);
}

// The figure `name` from reccheck's standard output, or "<none>".
std::string figure(const std::string& out, const std::string& name) {
  // The first place where the name is followed by ": " counts, and the name may be the tail of a
  // longer one: "records: " also occurs in "same records: yes". The lookup of "records" thus
  // relies on the plain figure being printed before the other. The value runs from behind the
  // colon and space to the line end.
  const std::size_t at = out.find(name + ": ");
  if (at == std::string::npos) return "<none>";
  const std::size_t start = at + name.size() + 2;
  return out.substr(start, out.find('\n', start) - start);
}

struct check_case {
  const char* name;
  std::map<std::string, std::string> files;  // written into the directory first
  std::vector<std::string> arguments;
  int status;
  std::string err;  // exactly; a text ending in "..." is a prefix
  std::map<std::string, std::string> figures;
};

// `err` is `expected` exactly, or starts with it where it ends in "...".
void expect_message(const std::string& expected, const std::string& err) {
  // The dots count as a mark when something stands before them; a bare "..." would be compared as
  // it is.
  if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
    // An `err` shorter than the prefix is returned whole by substr and so differs from it, instead
    // of passing as a partial match.
    EXPECT_EQ(expected.substr(0, expected.size() - 3), err.substr(0, expected.size() - 3));
  } else {
    EXPECT_EQ(expected, err);
  }
}

// Each case gets a directory of its own, so no file of one case can be found by the next. The
// contents are written first, then reccheck runs there with the case's arguments, and status,
// messages and figures are compared in turn without stopping at the first difference.
void expect_check(const check_case& c, const run_options& options = {}) {
  SCOPED_TRACE(c.name);
  temp_directory directory;
  for (const auto& [name, content] : c.files) write_file(directory.file(name), content);
  const run_result result = run_reccheck(directory.path, c.arguments, options);
  EXPECT_EQ(c.status, result.status);
  expect_message(c.err, result.err);
  for (const auto& [name, value] : c.figures) EXPECT_EQ(value, figure(result.out, name)) << name;
  // Status 1 means that the check itself could not be done, and such a run must print no figures
  // at all. Status 2, a check that found something wrong, still prints them.
  if (c.status == 1) {
    EXPECT_EQ("", result.out);
  }
}

// The sum of two checksums as reccheck prints them, in 32 hex digits.
std::string add_hex(const std::string& a, const std::string& b) {
  std::string sum(32, '0');
  int carry = 0;
  // Adds digit by digit from the right, as on paper: f + 1 is 16, which leaves 0 and carries 1.
  // The carry out of the leftmost digit is dropped, so the sum is taken modulo 2 to the 128th,
  // like a checksum of 32 hex digits that wraps.
  for (int i = 31; i >= 0; --i) {
    const int digit = static_cast<int>(std::stoi(a.substr(static_cast<std::size_t>(i), 1), nullptr, 16) +
                                       std::stoi(b.substr(static_cast<std::size_t>(i), 1), nullptr, 16)) +
                      carry;
    sum[static_cast<std::size_t>(i)] = "0123456789abcdef"[digit % 16];
    carry = digit / 16;
  }
  return sum;
}

}  // namespace

// The same 2000 records in the order written and in sorted order, each checked in several ways.
// Without -e the order does not matter to the comparison with the command line; with -e the sorted
// copy has to fail, and with -s the file as written has to.
TEST(ReccheckEndToEnd, PassesTheFileAsWrittenAndItsSortedCopyWhereItShould) {
  temp_directory source;
  const std::string file = written_file(source, command);
  // The positions used from here on rest on this size, 44000 bytes, so the test stops if it is
  // different.
  ASSERT_EQ(2000 * line_length, file.size());
  // LC_ALL=C makes sort compare bytes, the order that -s is expected to check; another locale
  // could order letters, digits and '-' differently.
  ASSERT_EQ(0, run_program("/bin/sh", source.path, {"-c", "LC_ALL=C sort test.dat >sorted.dat"}).status);
  const std::string sorted = read_file(source.file("sorted.dat")).value_or("");
  const std::map<std::string, std::string> figures = {{"records", "2000"}, {"record length", "20"}, {"bytes", "44000"}};
  // Record 1, AAAAA-000, comes first in both orders. The second sorted line is another A record,
  // where the command line writes a B record, so they differ in the first character, at byte 22.
  const std::string sorted_first_wrong =
      "reccheck: sorted.dat: record 2 (byte 22): not what the command line writes there\n";
  // As written, record 26 is a Z record and record 27 starts again with A, which is the first fall
  // in the order. In the case that is sorted but fails -e, "same records" is "no" although the
  // message says that the records are the same in another order: with -e the figure stands for the
  // order too. An empty input takes its record length from recgen's arguments where they are
  // given, 7 in the last case, and is 0 otherwise.
  const check_case cases[] = {
      {"plain", {{"test.dat", file}}, {"test.dat"}, 0, "", figures},
      {"against the command line", {{"test.dat", file}}, with_command({"test.dat"}), 0, "", {{"same records", "yes"}}},
      {"in order", {{"test.dat", file}}, with_command({"-e", "test.dat"}), 0, "", {{"same records", "yes"}}},
      {"written order is not sorted",
       {{"test.dat", file}},
       {"-s", "test.dat"},
       2,
       "reccheck: test.dat: record 27 (byte 572): out of order: its key sorts before the previous record's "
       "(AAAAA-026--AAAA----- < ZZZZZ-025--ZZZZ-----); the record before, record 26 (byte 550), may be the damaged "
       "one\n",
       {{"sorted", "no"}, {"duplicates", "0"}}},
      {"sorted passes -s --",
       {{"sorted.dat", sorted}},
       with_command({"-s", "sorted.dat"}),
       0,
       "",
       {{"sorted", "yes"}, {"same records", "yes"}, {"records", "2000"}}},
      {"sorted fails -e",
       {{"sorted.dat", sorted}},
       with_command({"-e", "sorted.dat"}),
       2,
       sorted_first_wrong + "reccheck: the same records in another order\n",
       {{"same records", "no"}, {"records", "2000"}}},
      {"empty input",
       {{"empty", ""}},
       {"empty"},
       0,
       "",
       {{"records", "0"}, {"record length", "0"}, {"checksum", "00000000000000000000000000000000"}}},
      {"empty input, recgen writes none",
       {{"empty", ""}},
       {"empty", "--", "-l7"},
       0,
       "",
       {{"record length", "7"}, {"same records", "yes"}}},
  };
  for (const check_case& c : cases) expect_check(c);
  // The checksum must not depend on the order of the records. That lets a sorted copy be compared
  // with recgen's output, and it is why a swap needs -e or -s to be found.
  EXPECT_EQ(figure(run_reccheck(source.path, {"test.dat"}).out, "checksum"),
            figure(run_reccheck(source.path, {"sorted.dat"}).out, "checksum"));
}

// Copies of one file, each with one kind of damage, and the exact place that reccheck must name.
// Two sorts of position occur: the first difference found by -e is given to the byte, while a line
// named afterwards is given by its start. For the flipped bit these are byte 117 and byte 110 of
// the same record.
TEST(ReccheckEndToEnd, CatchesDamageWithItsPlace) {
  temp_directory source;
  const std::string file = written_file(source, command);
  std::string flipped = file;
  // Offset 7 is the middle digit of the number in columns 7 to 9. '0' and '1' differ in the lowest
  // bit, so the result is still a legal character: the shape of the line stays right, and the
  // change shows in the comparison with the command line alone.
  flipped[5 * line_length + 7] ^= 0x01;  // record 6's number: "005" becomes "015"
  // Leaves out index 9, record 10. What was record 11 now starts at byte 198, and its first letter
  // K differs from the expected J right there.
  const std::string dropped = file.substr(0, 9 * line_length) + file.substr(10 * line_length);
  std::string replaced = file;
  // Record 4 becomes a copy of record 41, so the count stays 2000 and the lengths stay right. With
  // -s the record after it is the one out of order, EEEEE after OOOOO, which is why the message
  // also points at the record before.
  replaced.replace(3 * line_length, line_length, line_at(file, 40));
  std::string swapped = file;
  // Both halves of the swap are copied from the untouched `file`, so the first replacement can't
  // spoil the second.
  swapped.replace(2 * line_length, line_length, line_at(file, 3));
  swapped.replace(3 * line_length, line_length, line_at(file, 2));
  std::string short_line = file;
  // Takes one character out of record 5. The line starts at byte 88 and has 19 characters, so its
  // CR stands at byte 107, the place reported. Later lines move up by one byte but keep their
  // record numbers.
  short_line.erase(4 * line_length + 10, 1);
  std::string lf_alone = file;
  // Offset 20 is the CR of record 8. Its LF then stands where the CR was, at 7 * 22 + 20 = byte
  // 174.
  lf_alone.erase(7 * line_length + 20, 1);
  // Removes CR LF and three characters of the last record. The place reported is the end of the
  // file, 44000 - 5 = 43995, not the start of the line at 43978.
  const std::string cut = file.substr(0, file.size() - 5);

  const std::string differ = "reccheck: not the records of the command line: ";
  // Cases that end in "checksum ..." leave the checksums open; the others pin them, so they also
  // hold the checksum's definition fixed. A bad line counts under "bad lines" and not under
  // "records": the short line leaves 1999 records. The extra copy of record 1 at the end is told
  // as a text written twice where the command line writes it once. With -l19 on lines of 20, the
  // lines fail at their 20th character, at bytes 19, 41 and so on.
  const check_case cases[] = {
      {"flipped bit, shape only", {{"f", flipped}}, {"f"}, 0, "", {{"records", "2000"}}},
      {"flipped bit",
       {{"f", flipped}},
       with_command({"f"}),
       2,
       differ + "2000 records, checksum ...",
       {{"same records", "no"}}},
      {"flipped bit, -e",
       {{"f", flipped}},
       with_command({"-e", "f"}),
       2,
       "reccheck: f: record 6 (byte 117): not what the command line writes there\n" + differ +
           "2000 records, checksum 7fc0f8798ce00c6febebd67fe2a7144c; the command line writes 2000 records, checksum "
           "d56fd0fec2ed04598662b692e81e2c2a\n"
           "reccheck: f: record 6 (byte 110): not written by the command line: FFFFF-015--FFFF-----\n"
           "reccheck: missing: record 6 of the command line: FFFFF-005--FFFF-----: it belongs before f: record 6 "
           "(byte 110)\n"
           "reccheck: 1 line of the input that the command line does not write (or writes fewer times), 1 record of "
           "the command line missing\n",
       {{"same records", "no"}}},
      {"dropped",
       {{"f", dropped}},
       with_command({"f"}),
       2,
       differ + "1999 records, checksum ...",
       {{"records", "1999"}, {"same records", "no"}}},
      {"dropped, -e",
       {{"f", dropped}},
       with_command({"-e", "f"}),
       2,
       "reccheck: f: record 10 (byte 198): not what the command line writes there\n" + differ +
           "1999 records, checksum 50c2bd3eae208a656b675a106bfe0c05; the command line writes 2000 records, checksum "
           "d56fd0fec2ed04598662b692e81e2c2a\n"
           "reccheck: missing: record 10 of the command line: JJJJJ-009--JJJJ-----: it belongs before f: record 10 "
           "(byte 198)\n"
           "reccheck: 0 lines of the input that the command line does not write (or writes fewer times), 1 record of "
           "the command line missing\n",
       {}},
      {"replaced by a copy",
       {{"f", replaced}},
       with_command({"f"}),
       2,
       differ + "2000 records, checksum ...",
       {{"same records", "no"}}},
      {"replaced, -s",
       {{"f", replaced}},
       {"-s", "f"},
       2,
       "reccheck: f: record 5 (byte 88): out of order: its key sorts before the previous record's "
       "(EEEEE-004--EEEE----- < OOOOO-040--OOOO-----); the record before, record 4 (byte 66), may be the damaged one\n",
       {}},
      {"swapped passes --", {{"f", swapped}}, with_command({"f"}), 0, "", {{"same records", "yes"}}},
      {"swapped fails -s",
       {{"f", swapped}},
       with_command({"-s", "f"}),
       2,
       "reccheck: f: record 4 (byte 66): out of order: its key sorts before the previous record's "
       "(CCCCC-002--CCCC----- < DDDDD-003--DDDD-----); the record before, record 3 (byte 44), may be the damaged one\n",
       {{"sorted", "no"}, {"same records", "yes"}}},
      {"swapped fails -e",
       {{"f", swapped}},
       with_command({"-e", "f"}),
       2,
       "reccheck: f: record 3 (byte 44): not what the command line writes there\n"
       "reccheck: the same records in another order\n",
       {}},
      {"short line",
       {{"f", short_line}},
       {"f"},
       2,
       "reccheck: f: record 5 (byte 107): a line of 19 characters; the records have 20\n",
       {{"records", "1999"}, {"bytes", "43999"}, {"bad lines", "1"}}},
      {"short line, -e",
       {{"f", short_line}},
       with_command({"-e", "f"}),
       2,
       "reccheck: f: record 5 (byte 107): a line of 19 characters; the records have 20\n" + differ +
           "1999 records, checksum 145e26723ee0bc6ba6a5df88ca482ef6; the command line writes 2000 records, checksum "
           "d56fd0fec2ed04598662b692e81e2c2a\n"
           "reccheck: missing: record 5 of the command line: EEEEE-004--EEEE-----\n"
           "reccheck: 0 lines of the input that the command line does not write (or writes fewer times), 1 record of "
           "the command line missing\n",
       {{"same records", "no"}}},
      {"LF alone",
       {{"f", lf_alone}},
       with_command({"f"}),
       2,
       "reccheck: f: record 8 (byte 174): the line ends in LF without CR\n" + differ +
           "1999 records, checksum 82754dd26a307a213b04c1ca898613a4; the command line writes 2000 records, checksum "
           "d56fd0fec2ed04598662b692e81e2c2a\n"
           "reccheck: missing: record 8 of the command line: HHHHH-007--HHHH-----\n"
           "reccheck: 0 lines of the input that the command line does not write (or writes fewer times), 1 record of "
           "the command line missing\n",
       {{"records", "1999"}, {"bad lines", "1"}}},
      {"cut short",
       {{"f", cut}},
       {"f"},
       2,
       "reccheck: f: record 2000 (byte 43995): the file ends within the line\n",
       {{"records", "1999"}}},
      {"one record too many, then a bad line, -e",
       {{"f", file + line_at(file, 0) + "short\r\n"}},
       with_command({"-e", "f"}),
       2,
       "reccheck: f: record 2001 (byte 44000): one record too many: the command line writes 2000\n"
       "reccheck: f: record 2002 (byte 44027): a line of 5 characters; the records have 20\n" +
           differ +
           "2001 records, checksum 12ad0fd1395b8dc147f103c62e723bae; the command line writes 2000 records, checksum "
           "d56fd0fec2ed04598662b692e81e2c2a\n"
           "reccheck: f: record 2001 (byte 44000): written 2 times in the input, 1 time by the command line (first as "
           "its record 1): AAAAA-000--AAAA-----\n"
           "reccheck: 1 line of the input that the command line does not write (or writes fewer times), 0 records of "
           "the command line missing\n",
       {{"records", "2001"}, {"bad lines", "1"}}},
      {"one record too many, -e",
       {{"f", file + line_at(file, 0)}},
       with_command({"-e", "f"}),
       2,
       "reccheck: f: record 2001 (byte 44000): one record too many: the command line writes 2000\n" + differ +
           "2001 records, checksum ...",
       {}},
      {"records missing, -e",
       {{"f", file.substr(0, 1990 * line_length)}},
       with_command({"-e", "f"}),
       2,
       "reccheck: f: record 1991 (byte 43780): missing: the input ends after 1990 records; the command line writes "
       "2000\n" +
           differ +
           "1990 records, checksum 352c416000784fbbc353d73560533b1d; the command line writes 2000 records, checksum "
           "d56fd0fec2ed04598662b692e81e2c2a\n"
           "reccheck: records 1991 to 2000 of the command line missing (10 records): the input ends after record "
           "1990\n"
           "reccheck: 0 lines of the input that the command line does not write (or writes fewer times), 10 records "
           "of the command line missing\n",
       {}},
      {"another record length",
       {{"f", file}},
       {"f", "--", "-l19", "10"},
       2,
       "reccheck: f: record 1 (byte 19): no CR LF after 19 characters: the line is longer than a record\n"
       "reccheck: f: record 2 (byte 41): no CR LF after 19 characters: the line is longer than a record\n...",
       {{"records", "0"}, {"bad lines", "2000"}}},
  };
  for (const check_case& c : cases) expect_check(c);
}

// Several files are read as one stream in the order of the arguments. Cut at line ends or within a
// line, the parts must give the report of the whole, and standard input may take the place of one
// of them.
TEST(ReccheckEndToEnd, ReadsStandardInputAndPartsAsOneStream) {
  temp_directory source;
  const std::string file = written_file(source, command);
  // 700, 1000 and 300 records. The sizes differ, so parts in the wrong order put lines at other
  // record numbers than their own.
  const std::string part1 = file.substr(0, 700 * line_length);
  const std::string part2 = file.substr(700 * line_length, 1000 * line_length);
  const std::string part3 = file.substr(1700 * line_length);
  const std::map<std::string, std::string> parts = {{"p1", part1}, {"p2", part2}, {"p3", part3}};
  // The order of the file names in the arguments decides, not that of the map. Without -e the
  // parts may come in any order; with -e the first record of p2, record 701 of the command line,
  // is wrong in first place. A cut at byte 100 falls within record 5, which runs from byte 88 to
  // byte 109, and its two halves must count as one good line.
  const check_case cases[] = {
      {"parts in order",
       parts,
       with_command({"-e", "p1", "p2", "p3"}),
       0,
       "",
       {{"records", "2000"}, {"same records", "yes"}}},
      // Named as typed in UTF-8; on Windows outside the ANSI code page.
      {"parts named outside the ANSI code page",
       {{"жук", part1}, {"ΔΣ€", part2 + part3}},
       with_command({"-e", "жук", "ΔΣ€"}),
       0,
       "",
       {{"records", "2000"}, {"same records", "yes"}}},
      {"parts in another order", parts, with_command({"p2", "p3", "p1"}), 0, "", {{"same records", "yes"}}},
      {"parts in another order, -e",
       parts,
       with_command({"-e", "p2", "p1", "p3"}),
       2,
       "reccheck: p2: record 1 (byte 0): not what the command line writes there\n"
       "reccheck: the same records in another order\n",
       {}},
      {"a part missing",
       parts,
       with_command({"p1", "p3"}),
       2,
       "reccheck: not the records of the command line: 1000 "
       "records, checksum ...",
       {}},
      {"a part cut within a line",
       {{"p1", file.substr(0, 100)}, {"p2", file.substr(100)}},
       {"p1", "p2"},
       0,
       "",
       {{"records", "2000"}, {"bad lines", "0"}}},
  };
  for (const check_case& c : cases) expect_check(c);

  write_file(source.file("in"), file);
  run_options from_file;
  // The file becomes the standard input of the run; "-" among the arguments says where in the
  // sequence of inputs it is read.
  from_file.input_path = source.file("in");
  expect_check({"standard input", {}, with_command({"-e", "-"}), 0, "", {{"same records", "yes"}}}, from_file);
  expect_check({"standard input between files",
                {{"p1", part1}, {"p3", part3}},
                with_command({"-e", "p1", "-", "p3"}),
                0,
                "",
                {{"same records", "yes"}}},
               [&] {
                 // The middle part goes in through standard input while its neighbours are files,
                 // so the records count on from p1 through "-" to p3. With -e a wrong place in the
                 // sequence would show.
                 write_file(source.file("middle"), part2);
                 run_options middle;
                 middle.input_path = source.file("middle");
                 return middle;
               }());
  std::string damaged = file;
  // Byte 30 lies in record 2, which starts at byte 22. One changed byte makes two bad lines: 8
  // characters that end in an LF without CR, then the remaining 11 characters from byte 31, whose
  // CR is at byte 42. The remainder is counted as record 3.
  damaged[30] = '\n';
  write_file(source.file("damaged"), damaged);
  run_options damaged_input;
  damaged_input.input_path = source.file("damaged");
  expect_check({"standard input, named",
                {},
                {"-"},
                2,
                "reccheck: standard input: record 2 (byte 30): the line ends in LF without CR\n"
                "reccheck: standard input: record 3 (byte 42): a line of 11 characters; the records have 20\n",
                {}},
               damaged_input);

  // The checksums of the parts add up to the checksum of the whole.
  for (const auto& [name, content] : parts) write_file(source.file(name), content);
  // Starts from zero and adds the checksum of each part on its own. The equality shows that the
  // checksum of a file is a sum over its records, so parts checked apart can be joined by adding,
  // whatever their sizes.
  std::string sum(32, '0');
  for (const char* name : {"p1", "p2", "p3"})
    sum = add_hex(sum, figure(run_reccheck(source.path, {name}).out, "checksum"));
  EXPECT_EQ(figure(run_reccheck(source.path, {"p1", "p2", "p3"}).out, "checksum"), sum);
}

// A file sorted on columns 7 to 9, checked with the key written both ways, as a start with a width
// and as a start with an end, and then with keys under which it is not sorted.
TEST(ReccheckEndToEnd, SortedOnAKeyInBothForms) {
  temp_directory source;
  written_file(source, command);
  // The key is columns 7 to 9 of the line. Lines with equal keys are ordered by sort's last
  // comparison, that of the whole line, so the letters in columns 1 to 5 rise within one number.
  // The case with a second key relies on that.
  ASSERT_EQ(0, run_program("/bin/sh", source.path, {"-c", "LC_ALL=C sort -k1.7,1.9 test.dat >sorted.dat"}).status);
  // Replaces test.dat by a random file; sorted.dat, made from the earlier one, stays.
  written_file(source, {"-r", "-l20", "1:5", "7:3", "2000"});
  const std::string random_file = read_file(source.file("test.dat")).value_or("");
  const std::string sorted = read_file(source.file("sorted.dat")).value_or("");
  // The number field takes 1000 different values in 2000 records, so 1000 records repeat the key
  // of the record before them, the figure "duplicates". On the whole record the order breaks at
  // record 27, where the number rises from 025 to 026 but the letters fall from Z to A. Turning
  // the two keys round breaks it at the same place.
  const check_case cases[] = {
      {"start:width",
       {{"s", sorted}},
       with_command({"-s", "-k", "7:3", "s"}),
       0,
       "",
       {{"sorted", "yes"}, {"duplicates", "1000"}, {"same records", "yes"}}},
      {"start-end, attached", {{"s", sorted}}, with_command({"-sk7-9", "s"}), 0, "", {{"sorted", "yes"}}},
      {"whole record is not sorted",
       {{"s", sorted}},
       {"-s", "s"},
       2,
       "reccheck: s: record 27 (byte 572): out of order...",
       {{"sorted", "no"}}},
      {"ties broken by a second key", {{"s", sorted}}, {"-s", "-k7:3", "-k1:5", "s"}, 0, "", {{"sorted", "yes"}}},
      {"keys compared in the order given",
       {{"s", sorted}},
       {"-s", "-k1:5", "-k7:3", "s"},
       2,
       "reccheck: s: record 27 (byte 572): out of order...",
       {}},
      {"random file",
       {{"r", random_file}},
       {"-s", "r"},
       2,
       "reccheck: r: record 3 (byte 44): out of order...",
       {{"sorted", "no"}}},
  };
  for (const check_case& c : cases) expect_check(c);
}

// Computes the checksum a second way, without reccheck's code: XXH3 with 128 bits over each line,
// the sum of the results modulo 2 to the 128th. It guards the definition itself, which tests that
// compare reccheck with reccheck can't do.
TEST(ReccheckEndToEnd, ChecksumAgreesWithAnIndependentComputation) {
  // Debian's python3-xxhash, under the system's own interpreter.
  const char* python = "/usr/bin/python3";
  temp_directory source;
  // Random records of an odd length with three fields, so the lines differ from each other and a
  // mistake in one of them changes the sum.
  written_file(source, {"-r", "-l37", "1:5", "7:3", "20:9", "3000"});
  // The file is split at LF, and the LF is put back before hashing, so CR and LF both belong to
  // what is hashed. The piece after the last LF is empty and is left out by [:-1]. The output has
  // 32 hex digits with leading zeros, as in reccheck's figure.
  const std::string script =
      "import sys, xxhash\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "total = 0\n"
      "for line in data.split(b'\\n')[:-1]:\n"
      "    total += xxhash.xxh3_128_intdigest(line + b'\\n')\n"
      "print('%032x' % (total % 2**128))\n";
  const run_result model = run_program(python, source.path, {"-c", script, "test.dat"});
  // A status other than 0 is taken to mean that the interpreter or its module is not there. Where
  // the build defines RECCHECK_CHECKSUM_MODEL_REQUIRED this is a failure, so the comparison can't
  // drop out unnoticed; elsewhere the test is skipped.
  if (model.status != 0) {
#ifdef RECCHECK_CHECKSUM_MODEL_REQUIRED
    FAIL() << python << " with xxhash is required here: " << model.err;
#else
    GTEST_SKIP() << python << " with the xxhash module (Debian: python3-xxhash) is not installed";
#endif
  }
  // print ends its line, and figure() returns the value without a line end, hence the one added
  // here.
  EXPECT_EQ(model.out, figure(run_reccheck(source.path, {"test.dat"}).out, "checksum") + "\n");
}

// Runs that must stop with status 1. Mistakes in reccheck's own options are followed by the usage
// text; a key that does not fit the record, arguments that recgen refuses and files that can't be
// read are told without it. expect_check also demands that no figures were printed.
TEST(ReccheckEndToEnd, RefusesBadUsageAndUnreadableInput) {
  temp_directory source;
  const std::string file = written_file(source, command);
  const std::map<std::string, std::string> files = {{"f", file}};
  const std::string recgen_usage = "USAGE: recgen [-r] [-f file_name] count\n";
  // recgen's own message for its arguments, after a prefix that says whose they are.
  const std::string recgens = "reccheck: recgen's arguments after --: ";
  // The hint for a forgotten "--". It comes after the system's text for the missing file, so it
  // can't be expected on Windows, where that text is matched as an open end.
  const std::string after_dashes = "reccheck: recgen's arguments go after --: reccheck FILE... -- RECGEN-ARGUMENT...\n";
  // Key 15:7 covers columns 15 to 21 and the record has 20, so it is refused once the length is
  // known; so is 20-21 against the length in recgen's arguments. A width of 100 is refused by its
  // form, whatever the record. Arguments after "--" belong to recgen even when they look like
  // reccheck's, as --help does, and whatever status recgen would give for them, reccheck gives 1.
  const check_case cases[] = {
      {"nothing", files, {}, 1, "reccheck: no FILE to check\n" + usage, {}},
      {"no file, only recgen's arguments", files, {"--", "5"}, 1, "reccheck: no FILE to check\n" + usage, {}},
      {"unknown option", files, {"-x", "f"}, 1, "reccheck: invalid option: -x\n" + usage, {}},
      {"unknown letter in a group", files, {"-sz", "f"}, 1, "reccheck: invalid option: -sz\n" + usage, {}},
      {"-k without its key", files, {"-s", "f", "-k"}, 1, "reccheck: -k needs a key\n" + usage, {}},
      {"malformed key",
       files,
       {"-s", "-k", "7x3", "f"},
       1,
       "reccheck: invalid key: 7x3 (start:width or start-end, 0 to 99 wide)\n" + usage,
       {}},
      {"key too wide",
       files,
       {"-s", "-k", "1:100", "f"},
       1,
       "reccheck: invalid key: 1:100 (start:width or start-end, 0 to 99 wide)\n" + usage,
       {}},
      {"key past the record",
       files,
       {"-s", "-k", "15:7", "f"},
       1,
       "reccheck: key 15:7 reaches past the record of 20 characters\n",
       {}},
      {"key past recgen's record",
       files,
       with_command({"-s", "-k", "20-21", "f"}),
       1,
       "reccheck: key 20-21 reaches past the record of 20 characters\n",
       {}},
      {"-k without -s", files, {"-k", "1:3", "f"}, 1, "reccheck: -k needs -s\n" + usage, {}},
      {"-e without --", files, {"-e", "f"}, 1, "reccheck: -e needs a recgen command line after --\n" + usage, {}},
      {"-- with nothing after it", files, {"f", "--"}, 1, recgens + recgen_usage, {}},
      {"an option recgen refuses",
       files,
       {"f", "--", "-x", "5"},
       1,
       recgens + "Invalid option: -x\n" + recgen_usage,
       {}},
      {"a field recgen refuses with 2",
       files,
       {"f", "--", "-l10", "1:20", "5"},
       1,
       recgens + "Field out of range: 1:20\n",
       {}},
      {"a length recgen refuses", files, {"f", "--", "-l0", "5"}, 1, recgens + "Invalid length: -l0\n", {}},
      {"--help is recgen's after --",
       files,
       {"f", "--", "--help"},
       1,
       recgens + "Invalid option: --help\n" + recgen_usage,
       {}},
      // A Windows reccheck gives its own system's text for the cause.
      {"missing file",
       files,
       {"f", "missing"},
       1,
       "reccheck: missing: " + system_text("No such file or directory"),
       {}},
      {"a directory", files, {"."}, 1, "reccheck: .: " + system_text("Is a directory"), {}},
      // "--" forgotten: the first of recgen's arguments that is not an
      // option of reccheck's is taken for a FILE, and a line says so.
      {"recgen's arguments without --",
       files,
       {"f", "-l20", "1:5", "7:3", "12-15", "100000"},
       1,
       "reccheck: 1:5: " + system_text("No such file or directory") +
           (reccheck_under_test().is_windows ? "" : after_dashes),
       {}},
      {"a count without --",
       files,
       {"f", "100000"},
       1,
       "reccheck: 100000: " + system_text("No such file or directory") +
           (reccheck_under_test().is_windows ? "" : after_dashes),
       {}},
  };
  for (const check_case& c : cases) expect_check(c);
}

// Inputs at the limits of the line checks, each one of a fault that a
// change of those checks could let pass.
TEST(ReccheckEndToEnd, TellsLineEndsApartAtTheLimitsOfTheLineCheck) {
  temp_directory source;
  // 16-byte lines: every LF falls in the same one of 16 byte lanes, so a
  // count of line ends in one lane reaches 256 within the first 4096 bytes.
  const std::string sixteen_byte_lines = written_file(source, {"-l14", "256"});
  // 14 characters and CR LF are 16 bytes, and 256 of them are 4096. The case depends on exactly
  // this size, so another one stops the test.
  ASSERT_EQ(4096u, sixteen_byte_lines.size());
  // Used by two inputs. Their first line, ABC, sets the length to 3. The second line starts at
  // byte 5 and its CR is due at byte 8, where a letter stands instead.
  const std::string longer =
      "reccheck: f: record 2 (byte 8): no CR LF after 3 characters: the line is longer than a record\n";
  // The second case has an LF one byte behind the place where the record's own line end would
  // finish, and the third has no line end at all; both must be told as a line that is too long,
  // not as a missing CR or a cut file. The last case is two bytes longer than the longest record,
  // 32767, and holds no line end from which a length could be taken.
  const check_case cases[] = {
      {"256 lines of 16 bytes", {{"test.dat", sixteen_byte_lines}}, {"test.dat"}, 0, "", {{"records", "256"}}},
      {"LF without its CR, one character past the record", {{"f", "ABC\r\nABCD\n"}}, {"f"}, 2, longer, {}},
      {"the last line longer by one with no line end", {{"f", "ABC\r\nABCDE"}}, {"f"}, 2, longer, {}},
      {"no line end at all",
       {{"f", std::string(32769, 'x')}},
       {"f"},
       2,
       "reccheck: f: record 1 (byte 32767): no line end within 32767 characters, the longest record\n",
       {{"records", "0"}}},
  };
  for (const check_case& c : cases) expect_check(c);
}

// Three records of recgen's plain layout, checked in ways that take the
// files apart in unusual places.
TEST(ReccheckEndToEnd, ChecksSmallFilesTakenApartInUnusualWays) {
  temp_directory source;
  // -f names the file, p.dat, and the count stands before the option. Without -l the records have
  // 10 characters, so three lines of 12 bytes make the 36 asserted below.
  ASSERT_EQ(0, run_recgen(source.path, {"3", "-fp.dat"}).status);
  const std::string three = read_file(source.file("p.dat")).value_or("");
  ASSERT_EQ(36u, three.size());
  // Record 2's last digit made '-', which sorts before '0': the record is out
  // of order and differs from the run's, and the difference comes first.
  std::string changed = three;
  // Byte 20 is offset 8 of the second line, which starts at byte 12. The comparison names byte 20,
  // and the later naming gives the start of the line, byte 12.
  changed[20] = '-';
  // In the first case the order is broken at the same record, but one message for the place is
  // enough: the broken order shows in the figure "sorted". The empty first parts must not settle
  // the record length as 0, nor move the numbering: the length of 10 comes from the first line
  // found in the second file.
  const check_case cases[] = {
      {"changed and out of order, -s -e",
       {{"c.dat", changed}},
       {"-s", "-e", "c.dat", "--", "3"},
       2,
       "reccheck: c.dat: record 2 (byte 20): not what the command line writes there\n"
       "reccheck: not the records of the command line: 3 records, checksum 976ab59a2a59fc5dc0e17c3fcb05af27; the "
       "command line writes 3 records, checksum 911a4d49781efc9bdb16828dfc68c4e9\n"
       "reccheck: c.dat: record 2 (byte 12): not written by the command line: 00000000--\n"
       "reccheck: missing: record 2 of the command line: 000000001-: it belongs before c.dat: record 2 (byte 12)\n"
       "reccheck: 1 line of the input that the command line does not write (or writes fewer times), 1 record of the "
       "command line missing\n",
       {{"sorted", "no"}, {"same records", "no"}}},
      {"an empty first part",
       {{"empty", ""}, {"p.dat", three}},
       {"empty", "p.dat"},
       0,
       "",
       {{"records", "3"}, {"record length", "10"}}},
      {"an empty first part, against the command line",
       {{"empty", ""}, {"p.dat", three}},
       {"-e", "empty", "p.dat", "--", "3"},
       0,
       "",
       {{"records", "3"}, {"same records", "yes"}}},
  };
  for (const check_case& c : cases) expect_check(c);

  // Standard input named twice: the second time it is at its end already.
  run_options from_file;
  from_file.input_path = source.file("p.dat");
  // The count must be 3 and not 6: the second "-" adds an empty input, not a second reading. With
  // -e an empty part at the end must not be taken for missing or extra records.
  expect_check({"standard input twice", {}, {"-", "-"}, 0, "", {{"records", "3"}, {"bytes", "36"}}}, from_file);
  expect_check({"standard input twice, against the command line",
                {},
                {"-e", "-", "-", "--", "3"},
                0,
                "",
                {{"records", "3"}, {"same records", "yes"}}},
               from_file);
}

// A file of more than one span of the line check (64 KiB) and less than
// one read: the spans before the last are not the end of the input.
TEST(ReccheckEndToEnd, ChecksAFileOfSeveralSpansInOneRead) {
  temp_directory source;
  const std::vector<std::string> arguments = {"-l20", "3000"};
  const std::string file = written_file(source, arguments);
  // 3000 * 22 bytes, 464 more than 64 KiB. The case needs a size just above one span, so a change
  // to the arguments has to keep it there. 65536 is no multiple of 22, so the boundary also falls
  // within a line.
  ASSERT_EQ(66000u, file.size());
  const std::map<std::string, std::string> files = {{"test.dat", file}};
  const check_case cases[] = {
      {"shape", files, {"test.dat"}, 0, "", {{"records", "3000"}, {"bytes", "66000"}}},
      {"against the command line", files, {"test.dat", "--", "-l20", "3000"}, 0, "", {{"same records", "yes"}}},
      {"in order", files, {"-e", "test.dat", "--", "-l20", "3000"}, 0, "", {{"same records", "yes"}}},
      {"sorted", files, {"-s", "test.dat"}, 0, "", {{"sorted", "yes"}, {"records", "3000"}}},
  };
  for (const check_case& c : cases) expect_check(c);
  run_options from_file;
  from_file.input_path = source.file("test.dat");
  expect_check({"standard input", {}, {"-"}, 0, "", {{"records", "3000"}}}, from_file);
}

// The figures are the report: a standard output that takes none of them
// makes the run fail with status 1, whatever the check found. A problem
// that can't be told on standard error does too.
TEST(ReccheckEndToEnd, FailsWhenTheReportCannotBeWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  temp_directory source;
  const std::string file = written_file(source, command);
  write_file(source.file("right"), file);
  // The same cut as in the test of damage: the last line loses five bytes, so the check fails with
  // one problem to tell.
  write_file(source.file("cut"), file.substr(0, file.size() - 5));
  const std::string cut_problem = "reccheck: cut: record 2000 (byte 43995): the file ends within the line\n";
  const std::string full = "reccheck: standard output: " + system_text("No space left on device");
  const std::string closed = "reccheck: standard output: " + system_text("Bad file descriptor");
  const std::string broken = "reccheck: standard output: " + system_text("Broken pipe");
  // `output` and `close_error` describe what becomes of the two streams of the run; `records` is
  // what still arrives on standard output.
  struct report_case {
    const char* name;
    standard_output_mode output;
    bool close_error;
    std::vector<std::string> arguments;
    int status;
    std::string err;      // a text ending in "..." is a prefix
    const char* records;  // the figure on standard output; "<none>" where none arrives
  };
  // Where the check failed, its problem is told first and the failed output after it, and the
  // status is 1 in place of the 2 that the check alone would give. With standard error closed a
  // passed check keeps its 0, since it has nothing to tell; a failed one turns into 1, though its
  // figures, 1999 records, still arrive.
  const report_case cases[] = {
      {"full, the check passed", standard_output_mode::full_device, false, with_command({"right"}), 1, full, "<none>"},
      {"full, the check failed", standard_output_mode::full_device, false, {"cut"}, 1, cut_problem + full, "<none>"},
      {"closed, the check passed", standard_output_mode::closed, false, {"right"}, 1, closed, "<none>"},
      {"closed, the check failed", standard_output_mode::closed, false, {"cut"}, 1, cut_problem + closed, "<none>"},
      {"a pipe whose reader has gone", standard_output_mode::broken_pipe, false, {"right"}, 1, broken, "<none>"},
      {"standard error closed, the check failed", standard_output_mode::captured, true, {"cut"}, 1, "", "1999"},
      {"standard error closed, the check passed", standard_output_mode::captured, true, {"right"}, 0, "", "2000"},
  };
  for (const report_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_options options;
    options.output = c.output;
    options.close_error = c.close_error;
    // For a Windows reccheck the cases that close a stream are left out one by one with a printed
    // note, so the cases with the full device and the others that close nothing still run.
    if (closes_a_standard_stream(options) && reccheck_under_test().is_windows) {
      std::printf("skipped (%s): %s\n", c.name, closed_streams_untested);
      continue;
    }
    const run_result result = run_reccheck(source.path, c.arguments, options);
    EXPECT_EQ(c.status, result.status);
    expect_message(c.err, result.err);
    EXPECT_EQ(c.records, figure(result.out, "records"));
  }
}

// -o: the figures go to the file, opened once the arguments are read and
// emptied once every input is read, and the messages stay on standard
// error; a run that can't start or read its input leaves the file as it
// was (and makes none), a file that is one of the inputs is refused and
// left as it was, and one that can't be written makes the run fail,
// whatever the check found.
TEST(ReccheckEndToEnd, WritesTheReportToTheFileOfDashO) {
  temp_directory source;
  // The three contents are made once here and written afresh for each case, since a run may empty
  // or refuse the files.
  const std::string file = written_file(source, command);
  const std::string cut = file.substr(0, file.size() - 5);
  const std::string cut_problem = "reccheck: cut: record 2000 (byte 43995): the file ends within the line\n";
  const std::string old_report = "an old report, longer than the new one, which must not be left behind\n";
  // A device can be input and output at once without harm to any content, so the rule that refuses
  // an input as the report has to let it through.
  const std::string null_device = reccheck_under_test().is_windows ? "NUL" : "/dev/null";
  struct report_case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string err;          // a text ending in "..." is a prefix
    const char* report_file;  // where the report went; none: "new" is not made and "r" is left as it was
    const char* records;      // the figure in it
  };
  // The refusals have to see through spelling: "./f" is f, and "./new" is the input new even
  // though neither exists yet. The cases with an absent input show when the report is touched: the
  // run stops before "new" is left behind or the old text in "r" is lost, also where one input was
  // read already and where two threads read. With two -o the first file must not be made; that is
  // "new" in the case where the last counts.
  const report_case cases[] = {
      {"passed, a new file", with_command({"-o", "new", "f"}), 0, "", "new", "2000"},
      {"failed, the file attached", {"cut", "-onew"}, 2, cut_problem, "new", "1999"},
      {"an old report emptied", {"-or", "f"}, 0, "", "r", "2000"},
      {"grouped after other letters", with_command({"-eo", "r", "f"}), 0, "", "r", "2000"},
      {"the last -o counts", {"-o", "new", "-o", "r", "f"}, 0, "", "r", "2000"},
      {"the input itself", {"-o", "f", "f"}, 1, "reccheck: -o f is one of the inputs\n", nullptr, ""},
      {"the input by another path", {"f", "-o", "./f"}, 1, "reccheck: -o ./f is one of the inputs\n", nullptr, ""},
      {"an input not there yet",
       {"-o", "./new", "f", "new"},
       1,
       "reccheck: -o ./new is one of the inputs\n",
       nullptr,
       ""},
      {"the null device as both", {"-o", null_device, null_device}, 0, "", nullptr, ""},
      {"a usage error first", {"-o", "new", "-x", "f"}, 1, "reccheck: invalid option: -x\n" + usage, nullptr, ""},
      {"no file after -o", {"f", "-o"}, 1, "reccheck: -o needs a file\n" + usage, nullptr, ""},
      {"an input not there", with_command({"-o", "r", "missing"}), 1,
       "reccheck: missing: " + system_text("No such file or directory"), nullptr, ""},
      {"an input not there after one read",
       {"-o", "new", "f", "missing"},
       1,
       "reccheck: missing: " + system_text("No such file or directory"),
       nullptr,
       ""},
      {"an input not there, with threads",
       {"-j2", "-o", "r", "f", "missing"},
       1,
       "reccheck: missing: " + system_text("No such file or directory"),
       nullptr,
       ""},
      {"in a directory not there",
       {"-o", "none/r", "f"},
       1,
       "reccheck: none/r: " + system_text("No such file or directory"),
       nullptr,
       ""},
  };
  for (const report_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_directory directory;
    // Each case starts with a good input, a cut one and an old report. "new" is left out on
    // purpose: whether it exists afterwards is part of what is checked.
    write_file(directory.file("f"), file);
    write_file(directory.file("cut"), cut);
    write_file(directory.file("r"), old_report);
    const run_result result = run_reccheck(directory.path, c.arguments);
    EXPECT_EQ(c.status, result.status);
    expect_message(c.err, result.err);
    // With -o the figures leave standard output empty in each case, whatever the status.
    EXPECT_EQ("", result.out);
    // The input has to come through unchanged in the refused cases too, where it was named as the
    // report.
    EXPECT_EQ(file, read_file(directory.file("f")).value_or(""));
    if (c.report_file == nullptr) {
      EXPECT_FALSE(read_file(directory.file("new")).has_value());
      EXPECT_EQ(old_report, read_file(directory.file("r")).value_or(""));
    } else {
      const std::string report = read_file(directory.file(c.report_file)).value_or("");
      EXPECT_EQ(c.records, figure(report, "records")) << report;
      // Text of the old report must not survive behind the new figures, as it would if the file
      // were written over without being emptied.
      EXPECT_EQ(std::string::npos, report.find("old report"));
    }
  }
  // Standard input as an input: the file it reads is refused too. (Under
  // wine a Windows program's standard input, a Linux file, tells no
  // file's identity.)
  temp_directory directory;
  // Here the report's file is a good input, so a refusal can have no other cause than that the two
  // are the same file. The file is then read back to show that it was not emptied.
  write_file(directory.file("r"), file);
  if (!reccheck_under_test().is_windows) {
    run_options from_report;
    from_report.input_path = directory.file("r");
    const run_result standard_input = run_reccheck(directory.path, {"-o", "r", "-"}, from_report);
    EXPECT_EQ(1, standard_input.status);
    EXPECT_EQ("reccheck: -o r is one of the inputs\n", standard_input.err);
    EXPECT_EQ(file, read_file(directory.file("r")).value_or(""));
  }
  // A report that can't be written whole: status 1 and the file's name.
  if (std::filesystem::exists("/dev/full")) {
    write_file(directory.file("cut"), cut);
    // Two runs, one whose check passes and one whose check finds the cut line. Both must end with
    // 1, because the figures could not be written, and the second still tells its problem first.
    for (const std::vector<std::string>& arguments :
         {with_command({"-o", "/dev/full", "f"}), std::vector<std::string>{"-o/dev/full", "cut"}}) {
      write_file(directory.file("f"), file);
      const run_result full = run_reccheck(directory.path, arguments);
      EXPECT_EQ(1, full.status);
      // The last argument tells the runs apart: it is "cut" in the second, and the count from
      // recgen's arguments in the first.
      const std::string before = arguments.back() == "cut" ? cut_problem : "";
      expect_message(before + "reccheck: /dev/full: " + system_text("No space left on device"), full.err);
    }
  }
}

// -q: no report and no problems, only the status, for scripts; with -o
// the figures still go to the file. What ends the run with 1 is still
// named.
TEST(ReccheckEndToEnd, IsQuietWithDashQ) {
  temp_directory directory;
  const std::string file = written_file(directory, command);
  write_file(directory.file("f"), file);
  std::string changed = file;
  // Changes the fourth letter of record 701 to another legal one: A, or B where an A stood. The
  // line keeps its shape, so only the comparison with the command line finds it and the count
  // stays 2000.
  changed[700 * line_length + 3] = changed[700 * line_length + 3] == 'A' ? 'B' : 'A';
  write_file(directory.file("changed"), changed);
  write_file(directory.file("cut"), file.substr(0, file.size() - 5));
  // Standard output must be empty in each case, so the struct has no field for it. `err` is empty
  // where the check finished, whether it passed or not, since problems are silenced but errors are
  // not.
  struct quiet_case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string err;      // a text ending in "..." is a prefix
    const char* records;  // the figure in "report", or nullptr: none made
  };
  const quiet_case cases[] = {
      {"a good check", with_command({"-q", "f"}), 0, "", nullptr},
      {"a failed check", with_command({"-q", "changed"}), 2, "", nullptr},
      {"a failed check, with threads", with_command({"-qj4", "changed"}), 2, "", nullptr},
      {"a failed check, sorted and exact", with_command({"-qse", "changed"}), 2, "", nullptr},
      {"a bad line", {"cut", "-q"}, 2, "", nullptr},
      {"a good check to -o", with_command({"-q", "-o", "report", "f"}), 0, "", "2000"},
      {"a failed check to -o", with_command({"-q", "-oreport", "-j3", "changed"}), 2, "", "2000"},
      {"an unreadable input", with_command({"-q", "missing"}), 1,
       "reccheck: missing: " + system_text("No such file or directory"), nullptr},
      {"an unreadable input, with -o", with_command({"-q", "-o", "report", "f", "missing"}), 1,
       "reccheck: missing: " + system_text("No such file or directory"), nullptr},
      {"a usage error", {"-q", "-x", "f"}, 1, "reccheck: invalid option: -x\n" + usage, nullptr},
  };
  for (const quiet_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory. Without this, a report left by an earlier case would look
    // like one made by a case that must make none.
    std::filesystem::remove(directory.file("report"));
    const run_result result = run_reccheck(directory.path, c.arguments);
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ("", result.out);
    expect_message(c.err, result.err);
    const std::optional<std::string> report = read_file(directory.file("report"));
    if (c.records == nullptr) {
      EXPECT_FALSE(report.has_value());
    } else {
      // The figures in the file are those of a run without -q: 2000 records in both cases, as the
      // changed one still counts as a record.
      EXPECT_EQ(c.records, figure(report.value_or(""), "records"));
    }
  }
  if (std::filesystem::exists("/dev/full")) {
    // The check would pass, but -q does not hide a report that can't be written: status and
    // message are those of a run without it.
    const run_result full = run_reccheck(directory.path, with_command({"-q", "-o", "/dev/full", "f"}));
    EXPECT_EQ(1, full.status);
    expect_message("reccheck: /dev/full: " + system_text("No space left on device"), full.err);
  }
}

// --help: the usage line and a line for each option, on standard output;
// --version: the project's version. A standard output that fails makes
// both fail.
TEST(ReccheckEndToEnd, ShowsItsHelpAndVersion) {
  temp_directory directory;
  const run_result help = run_reccheck(directory.path, {"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ("", help.err);
  // Stops the test if the help does not begin with the usage text, since the search for option
  // lines and the widths below look at what follows it.
  ASSERT_TRUE(help.out.starts_with(usage)) << help.out;
  // The line end and two spaces before a name, and the space after it, make the search find the
  // option's own line and not a mention of it in the usage or in another description.
  for (const char* option :
       {"\n  -s ", "\n  -k start:width ", "\n  -e ", "\n  -- RECGEN-ARGUMENT... ", "\n  --help ", "\n  --version "}) {
    EXPECT_NE(std::string::npos, help.out.find(option)) << option;
  }
  std::size_t longest = 0;
  // Walks over the help line by line, with `at` at the start of a line and `next` at its end. The
  // line at 0 is passed over because it is the long usage line, which is allowed to be wider than
  // the terminal.
  for (std::size_t at = 0, next = 0; at < help.out.size(); at = next + 1) {
    next = help.out.find('\n', at);
    if (at > 0) longest = std::max(longest, next - at);
  }
  EXPECT_GE(79u, longest) << "the lines after the usage line fit a terminal of 80 columns";

  const run_result version = run_reccheck(directory.path, {"--version"});
  EXPECT_EQ(0, version.status);
  // RECGEN_VERSION comes from the build, so the expected text follows the project's version
  // without a change here.
  EXPECT_EQ(std::string("reccheck ") + RECGEN_VERSION + "\n", version.out);
  EXPECT_EQ("", version.err);

  // The checks above have run by now; a skip here leaves out the failing output alone, though the
  // test as a whole is then shown as skipped.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  run_options full;
  full.output = standard_output_mode::full_device;
  for (const char* request : {"--help", "--version"}) {
    SCOPED_TRACE(request);
    const run_result result = run_reccheck(directory.path, {request}, full);
    EXPECT_EQ(1, result.status);
    expect_message("reccheck: standard output: " + system_text("No space left on device"), result.err);
  }
}

namespace {

// The lines of `file` (records of `record_length` and CR LF), without their CR LF.
std::vector<std::string> records_of(const std::string& file, std::size_t record_length) {
  std::vector<std::string> records;
  // Steps by whole lines and stops where less than one is left, so a cut last line is dropped. The
  // lines have to be of one length: the line ends are stepped over without a look at them.
  for (std::size_t at = 0; at + record_length + 2 <= file.size(); at += record_length + 2) {
    records.push_back(file.substr(at, record_length));
  }
  return records;
}

// The record number, from 1, of `text` among `records`.
std::string record_number(const std::vector<std::string>& records, const std::string& text) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i] == text) return std::to_string(i + 1);
  }
  return "<none>";
}

std::string pseudo_random_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // A fixed start makes the bytes the same in each run, so a failure can be repeated. The state
  // wraps at 32 bits, and its top 8 bits are taken because the low bits of such a generator repeat
  // after short cycles.
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace

// A sorted copy of recgen's file with one line deleted, one changed and
// one doubled: the lines and records that differ are named, with their
// places and texts, in the plain check and in the sorted one.
TEST(ReccheckEndToEnd, NamesTheRecordsThatDiffer) {
  temp_directory source;
  // Records of 100 characters with a random key of 10 in front, in lines of 102 bytes; the
  // expected byte positions below are multiples of 102.
  const std::vector<std::string> arguments = {"-r", "-l100", "1:10", "11:8", "21:20", "41:5", "3000"};
  const std::string written = written_file(source, arguments);
  ASSERT_EQ(0, run_program("/bin/sh", source.path, {"-c", "LC_ALL=C sort test.dat >sorted.dat"}).status);
  const std::string sorted = read_file(source.file("sorted.dat")).value_or("");
  const std::vector<std::string> by_record = records_of(written, 100);
  std::vector<std::string> lines = records_of(sorted, 100);
  ASSERT_EQ(3000u, lines.size());
  const std::string lost = lines[1499];
  const std::string before_change = lines[2099];
  std::string changed = before_change;
  // Column 13 lies outside the key in columns 1 to 10, so the damaged file is still sorted on that
  // key and the run with -s can place the missing records.
  changed[12] = 'Q';
  const std::string doubled = lines[599];
  // The order of the three edits matters. The erase moves the lines behind index 1499 down by one
  // and the insert at 600 moves them up again, so the changed line ends at index 2099: record
  // 2100, byte 2099 * 102 = 214098. The copy stands at index 600, record 601, byte 61200. One line
  // lost and one doubled keep the total at 3000, so the count gives nothing away.
  lines[2099] = changed;
  lines.erase(lines.begin() + 1499);
  lines.insert(lines.begin() + 600, doubled);
  std::string damaged;
  for (const std::string& line : lines) damaged += line + "\r\n";

  // Missing records are named in the order in which the command line writes them, while the lines
  // were picked by their place in the sorted file. The lower record number therefore decides which
  // of the two comes first.
  const std::string missing_first =
      std::stoi(record_number(by_record, lost)) < std::stoi(record_number(by_record, before_change)) ? lost
                                                                                                     : before_change;
  const std::string missing_second = missing_first == lost ? before_change : lost;
  // With -s, where a missing record belongs: before the first line that
  // sorts after it, on the key and then on the whole line.
  const auto belongs = [&](const std::string& text) {
    // `at` ends as the number of lines that sort before the text or equal it. With 1499 such lines
    // the record belongs between records 1499 and 1500, at byte 1499 * 102.
    std::size_t at = 0;
    while (at < lines.size() && (lines[at].substr(0, 10) < text.substr(0, 10) ||
                                 (lines[at].substr(0, 10) == text.substr(0, 10) && lines[at] <= text))) {
      ++at;
    }
    return "reccheck: missing: record " + record_number(by_record, text) + " of the command line belongs in d " +
           "between records " + std::to_string(at) + " and " + std::to_string(at + 1) + " (byte " +
           std::to_string(at * 102) + ")\n";
  };
  // The whole expected text after the first line: lines of the input in the order of their places,
  // then the missing records, each followed by its place when -s was given, and the totals last.
  // Two lines are foreign: the changed one and the second copy of the doubled one.
  const auto names = [&](bool sorted) {
    return "reccheck: d: record 601 (byte 61200): written 2 times in the input, 1 time by the command line (first as "
           "its record " +
           record_number(by_record, doubled) + "): " + doubled + "\n" +
           "reccheck: d: record 2100 (byte 214098): not written by the command line: " + changed + "\n" +
           "reccheck: missing: record " + record_number(by_record, missing_first) +
           " of the command line: " + missing_first + "\n" + (sorted ? belongs(missing_first) : "") +
           "reccheck: missing: record " + record_number(by_record, missing_second) +
           " of the command line: " + missing_second + "\n" + (sorted ? belongs(missing_second) : "") +
           "reccheck: 2 lines of the input that the command line does not write (or writes fewer times), 2 records "
           "of the command line missing\n";
  };
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"-s", "-k", "1:10"}}) {
    // The options come first, then the file, then "--" and recgen's arguments; the empty option
    // list is the plain check.
    std::vector<std::string> check = options;
    check.push_back("d");
    check.push_back("--");
    check.insert(check.end(), arguments.begin(), arguments.end());
    temp_directory directory;
    write_file(directory.file("d"), damaged);
    const run_result result = run_reccheck(directory.path, check);
    SCOPED_TRACE(result.out);
    EXPECT_EQ(2, result.status);
    // The first line ends in checksums that depend on the random records, so it is cut off here.
    // Its fixed beginning, 70 characters long, is compared by itself, and the rest must match to
    // the last character.
    const std::size_t names_at = result.err.find('\n') + 1;
    EXPECT_EQ("reccheck: not the records of the command line: 3000 records, checksum ",
              result.err.substr(0, std::min(names_at, std::size_t{70})));
    EXPECT_EQ(names(!options.empty()), result.err.substr(names_at));
    EXPECT_EQ(options.empty() ? "<none>" : "yes", figure(result.out, "sorted"));
  }

  // The same records in two parts; a record written several times.
  temp_directory directory;
  // The cut is at record 1000, so record 2100 of the whole is record 1100 of p2 and starts there
  // at 1099 * 102 = 112098.
  write_file(directory.file("p1"), damaged.substr(0, std::size_t{1000} * 102));
  write_file(directory.file("p2"), damaged.substr(std::size_t{1000} * 102));
  const run_result parts = run_reccheck(directory.path, [&] {
    std::vector<std::string> check = {"p1", "p2", "--"};
    check.insert(check.end(), arguments.begin(), arguments.end());
    return check;
  }());
  EXPECT_NE(
      std::string::npos,
      parts.err.find("reccheck: p2: record 1100 (byte 112098): not written by the command line: " + changed + "\n"));
  write_file(directory.file("plain"), crlf_lines({"000", "111", "111", "111"}));  // recgen -l3 4 writes "000" 4 times
  // The command line writes one text four times and the input holds it once, so three copies are
  // missing and told in one line. The text 111 is foreign in all three copies and named once, at
  // its first place.
  const run_result several = run_reccheck(directory.path, {"plain", "--", "-l3", "4"});
  EXPECT_NE(std::string::npos,
            several.err.find("reccheck: plain: record 2 (byte 5): written 3 times in the input, 0 times by the command "
                             "line: 111\n"
                             "reccheck: missing: record 1 of the command line, the first of 4 with its text, which the "
                             "input holds 1 time: 000\n"
                             "reccheck: 3 lines of the input that the command line does not write (or writes fewer "
                             "times), 3 records of the command line missing\n"))
      << several.err;
}

// With -s, a missing record is named with the place where it belongs in
// the sorted input, found by a search over its lines: at the start, at the
// end, between two lines, in the part that holds the place. Not where the
// input is not sorted or can't be read again, nor without -s.
TEST(ReccheckEndToEnd, SaysWhereAMissingRecordBelongs) {
  temp_directory source;
  const std::string written = written_file(source, command);
  // Sorted on the number in columns 7 to 9, with equal numbers ordered by the whole line, so there
  // is a fixed place for each record even among equal keys.
  ASSERT_EQ(0, run_program("/bin/sh", source.path, {"-c", "LC_ALL=C sort -k1.7,1.9 test.dat >sorted.dat"}).status);
  const std::string sorted = read_file(source.file("sorted.dat")).value_or("");
  const std::vector<std::string> by_record = records_of(written, 20);
  const std::vector<std::string> lines = records_of(sorted, 20);
  ASSERT_EQ(2000u, lines.size());
  // The sorted file without its record `lost` (from 0), from line `from` on.
  const auto without = [&](std::size_t lost, std::size_t from = 0) {
    // Takes out the line `lost` and then drops the first `from` lines. `from` must not be greater
    // than `lost`, as the dropping is done after the line has gone; both counts are in lines of
    // the full sorted file.
    return (sorted.substr(0, lost * line_length) + sorted.substr((lost + 1) * line_length)).substr(from * line_length);
  };
  const std::string first_part = sorted.substr(0, 1004 * line_length);
  const std::vector<std::string> sorted_on_key = {"-s", "-k", "7:3"};
  // Puts options, file names and recgen's arguments in their order; the files are named in the
  // order in which they form the stream.
  const auto checking = [&](std::vector<std::string> options, const std::vector<std::string>& files) {
    options.insert(options.end(), files.begin(), files.end());
    return with_command(options);
  };
  struct place_case {
    const char* name;
    std::size_t lost;  // the sorted file's record, from 0, that the input lacks
    std::map<std::string, std::string> files;
    std::vector<std::string> arguments;
    // An empty text asks that no place be named anywhere in the messages, which is stronger than
    // leaving it unchecked.
    std::string belongs;  // what follows "of the command line" on the line after the missing one's; "": none
  };
  // A record missing at index n has n lines before it, so it belongs between records n and n + 1
  // at byte n * 22: 1005 gives byte 22110. In two files the numbers start again: file a holds
  // indexes 0 to 1003, b starts with 1004 and 1005, and the record lost at 1006 belongs behind b's
  // second line, byte 44. A record that belongs just where b begins is placed in b, and an empty
  // file at the end is not chosen in place of the last line of a.
  const place_case cases[] = {
      {"at the start",
       0,
       {{"f", without(0)}},
       checking(sorted_on_key, {"f"}),
       " belongs in f before record 1 (byte 0)"},
      {"at the end",
       1999,
       {{"f", without(1999)}},
       checking(sorted_on_key, {"f"}),
       " belongs in f after record 1999, the last (byte 43978)"},
      {"between two lines",
       1005,
       {{"f", without(1005)}},
       checking(sorted_on_key, {"f"}),
       " belongs in f between records 1005 and 1006 (byte 22110)"},
      // Records 1003 and 1004 of the sorted file are one text twice.
      {"after the copy that is left",
       1003,
       {{"f", without(1003)}},
       checking(sorted_on_key, {"f"}),
       " belongs in f between records 1003 and 1004 (byte 22066)"},
      {"in the second part",
       1006,
       {{"a", first_part}, {"b", without(1006, 1004)}},
       checking(sorted_on_key, {"a", "b"}),
       " belongs in b between records 2 and 3 (byte 44)"},
      {"at the start of the second part",
       1004,
       {{"a", first_part}, {"b", without(1004, 1004)}},
       checking(sorted_on_key, {"a", "b"}),
       " belongs in b before record 1 (byte 0)"},
      {"after the last line, before an empty part",
       1999,
       {{"a", without(1999)}, {"e", ""}},
       checking(sorted_on_key, {"a", "e"}),
       " belongs in a after record 1999, the last (byte 43978)"},
      // Sorted on columns 7 to 9, the file is not sorted on the whole record.
      {"not sorted on the key asked for", 1003, {{"f", without(1003)}}, checking({"-s"}, {"f"}), ""},
      {"without -s", 1003, {{"f", without(1003)}}, checking({}, {"f"}), ""},
  };
  for (const place_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_directory directory;
    for (const auto& [name, content] : c.files) write_file(directory.file(name), content);
    const run_result result = run_reccheck(directory.path, c.arguments);
    EXPECT_EQ(2, result.status);
    const std::string missing = ": " + lines[c.lost] + "\n";
    const std::string belongs = "reccheck: missing: record " + record_number(by_record, lines[c.lost]) +
                                " of the command line" + c.belongs + "\n";
    if (c.belongs.empty()) {
      EXPECT_EQ(std::string::npos, result.err.find("belongs")) << result.err;
    } else {
      // The two texts are searched for as one, so the line with the place has to follow directly
      // on the line that names the record.
      EXPECT_NE(std::string::npos, result.err.find(missing + belongs)) << result.err;
    }
  }
  // Standard input can't be read again: nothing is named, nor placed.
  write_file(source.file("lost"), without(1003));
  run_options from_file;
  from_file.input_path = source.file("lost");
  // The same damage as in a case above that is placed, but read from standard input, which is gone
  // once it has been read. The status stays 2.
  const run_result standard_input = run_reccheck(source.path, checking(sorted_on_key, {"-"}), from_file);
  EXPECT_EQ(2, standard_input.status);
  EXPECT_EQ(std::string::npos, standard_input.err.find("belongs")) << standard_input.err;
  // An empty input: each record belongs at the start of its first file; a
  // count of one is "1 record".
  write_file(source.file("empty"), "");
  write_file(source.file("one"), "000000000-\r\n");
  // One of two records is there, in the second file; the first is empty. The message must say "1
  // record" and not "1 records".
  const run_result empty = run_reccheck(source.path, {"-s", "empty", "one", "--", "2"});
  EXPECT_EQ(2, empty.status);
  EXPECT_NE(std::string::npos, empty.err.find("reccheck: not the records of the command line: 1 record, checksum "))
      << empty.err;
  // With no line at all to search among, the place is before record 1 at byte 0 of the empty file.
  const run_result none = run_reccheck(source.path, {"-s", "empty", "--", "1"});
  EXPECT_EQ(2, none.status);
  EXPECT_NE(std::string::npos,
            none.err.find("the command line writes 1 record, checksum "
                          "c005694df0bca1dc16af1daa79bb93b1\nreccheck: missing: record 1 of the command line: "
                          "000000000-\nreccheck: missing: record 1 of the command line belongs in empty before record "
                          "1 (byte 0)\n"))
      << none.err;
}

// A second pass needs an input that can be read twice; where the tallies
// do not all fit, the counts are lower bounds.
TEST(ReccheckEndToEnd, NamesOnlyWhatItCan) {
  temp_directory source;
  const std::string file = written_file(source, {"-l20", "1:5", "7:3", "12-15", "2000"});
  // Leaves out record 501, so the first wrong byte with -e is 500 * 22 = 11000, the start of the
  // line that moved into its place.
  const std::string lost = file.substr(0, 500 * line_length) + file.substr(501 * line_length);
  write_file(source.file("lost"), lost);
  run_options from_file;
  from_file.input_path = source.file("lost");
  const std::string unavailable =
      "reccheck: the records can be named when the input is given as regular files, not as standard input, a pipe or a "
      "device\n";
  // The count and the checksum can still be told from one reading. Naming needs another, so the
  // message that says how to get the names takes the place of the names.
  const run_result standard_input = run_reccheck(source.path, with_command({"-"}), from_file);
  EXPECT_EQ(2, standard_input.status);
  EXPECT_NE(std::string::npos, standard_input.err.find("\n" + unavailable)) << standard_input.err;
  // -e names the first difference, and can't check the records as a set.
  const run_result exact_input = run_reccheck(source.path, with_command({"-e", "-"}), from_file);
  EXPECT_EQ(2, exact_input.status);
  EXPECT_EQ("reccheck: standard input: record 501 (byte 11000): not what the command line writes there\n" + unavailable,
            exact_input.err);
  // A shell runs the pipe, so this is done where reccheck can be started by its plain path,
  // without a program in front of it. The input is named /dev/stdin and not "-": it looks like a
  // file by its name and must be recognized as a pipe.
  if (reccheck_under_test().prefix.empty() && !reccheck_under_test().is_windows) {
    std::string pipe = "cat lost | '" + reccheck_under_test().program + "' /dev/stdin --";
    for (const std::string& argument : command) pipe += " " + argument;
    const run_result piped = run_program("/bin/sh", source.path, {"-c", pipe});
    EXPECT_EQ(2, piped.status);
    EXPECT_NE(std::string::npos, piped.err.find("\n" + unavailable)) << piped.err;
  }
  // A device is no file that can be read again either, and is named so.
  if (!reccheck_under_test().is_windows) {
    const run_result device = run_reccheck(source.path, {"/dev/null", "--", "5"});
    EXPECT_EQ(2, device.status);
    EXPECT_NE(std::string::npos, device.err.find("\n" + unavailable)) << device.err;
  }
  // The same bytes as a regular file: now the missing record is named.
  const run_result named = run_reccheck(source.path, with_command({"lost"}));
  EXPECT_NE(std::string::npos, named.err.find("reccheck: missing: record 501 of the command line: ")) << named.err;

  // Every line differs: more than the entries hold.
  written_file(source, {"-l12", "1:3", "4:9", "250000"});
  const run_result all = run_reccheck(source.path, {"test.dat", "--", "-l12", "250000"});
  EXPECT_EQ(2, all.status);
  std::size_t foreign = 0;
  std::size_t missing = 0;
  // Counts how often a line of the input is named, by the words that start its place.
  for (std::size_t at = all.err.find("test.dat: record "); at != std::string::npos;
       at = all.err.find("test.dat: record ", at + 1))
    ++foreign;
  // A record missing alone, or a run of them.
  for (const char* named : {"reccheck: missing: record ", "reccheck: records "}) {
    for (std::size_t at = all.err.find(named); at != std::string::npos; at = all.err.find(named, at + 1)) ++missing;
  }
  // Ten names of each kind are the limit, however many lines differ, and the totals for both kinds
  // say "at least" because they were not counted in full.
  EXPECT_EQ(10u, foreign) << all.err;
  EXPECT_EQ(10u, missing);
  EXPECT_NE(std::string::npos, all.err.find("reccheck: at least ")) << all.err;
  EXPECT_NE(std::string::npos, all.err.find(", at least ")) << all.err;
}

// Texts repeated far beyond the room for names, where every line or a
// single one differs: each is named once with its counts, exactly, and
// -j N names what -j 1 does.
TEST(ReccheckEndToEnd, NamesHeavilyRepeatedTextsAtEveryThreadCount) {
  temp_directory directory;
  // `written` makes the file and `checked` is what it is compared with; where the two are the
  // same, the difference comes from `cut`, which takes away the first line with its CR LF, 13 or 5
  // bytes.
  struct repeated_case {
    const char* name;
    std::vector<std::string> written;  // recgen's arguments for the file
    std::size_t cut;                   // the bytes taken off its start
    bool sorted;                       // LC_ALL=C sort's order
    std::vector<std::string> checked;  // recgen's arguments after --
    std::vector<std::string> named;    // lines of the report
  };
  // In the first case 26 texts take turns over 300000 records, and K is the 11th letter. The
  // command line writes it 11322 times, so the first copy too many follows 11322 whole turns and
  // ten letters: 11322 * 26 + 10 = 294382 lines before it, record 294383. In the sorted file five
  // letters with 11539 lines each and 11399 lines of F stand before it: 69094, so record 69095.
  const repeated_case cases[] = {
      {"26 texts without -r, checked with it",
       {"-l10", "1:5", "300000"},
       0,
       false,
       {"-r", "-l10", "1:5", "300000"},
       {"test.dat: record 294383 (byte 3532584): written 11539 times in the input, 11322 times by the command line "
        "(first as its record 3): KKKKK-----\n",
        "reccheck: missing: record 1 of the command line, the first of 11626 with its text, which the input holds "
        "11539 times: IIIII-----\n",
        "reccheck: 979 lines of the input that the command line does not write (or writes fewer times), 979 records "
        "of the command line missing\n"}},
      {"the same sorted",
       {"-l10", "1:5", "300000"},
       0,
       true,
       {"-r", "-l10", "1:5", "300000"},
       {"test.dat: record 69095 (byte 829128): written 11539 times in the input, 11399 times by the command line "
        "(first as its record 46): FFFFF-----\n",
        "reccheck: 979 lines of the input that the command line does not write (or writes fewer times), 979 records "
        "of the command line missing\n"}},
      {"one text 200000 times, one line lost",
       {"-l11", "3:0", "200000"},
       13,
       false,
       {"-l11", "3:0", "200000"},
       // Every record has the one text: the input is the first 199999.
       {"reccheck: missing: record 200000 of the command line: the input ends after record 199999\n",
        "reccheck: 0 lines of the input that the command line does not write (or writes fewer times), 1 record of "
        "the command line missing\n"}},
      {"random records of 3, all 000, one lost",
       {"-r", "-l3", "200000"},
       5,
       false,
       {"-r", "-l3", "200000"},
       {"reccheck: missing: record 200000 of the command line: the input ends after record 199999\n"}},
      {"long records of two fields without -r",
       {"-l83", "24:39", "24:1", "470588"},
       0,
       false,
       {"-r", "-l83", "24:39", "24:1", "470588"},
       {"test.dat: record 1 (byte 0): not written by the command line: "
        "-----------------------0AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA---------------------\n",
        "reccheck: 121097 lines of the input that the command line does not write (or writes fewer times), 121097 "
        "records of the command line missing\n"}},
  };
  for (const repeated_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = written_file(directory, c.written).substr(c.cut);
    if (c.sorted) {
      std::vector<std::string> lines;
      // 12 is the line of a record of 10 characters, as in the one case that sorts; another sorted
      // case with a different -l would need its own length. Strings compare by unsigned bytes,
      // which gives the order of LC_ALL=C.
      for (std::size_t at = 0; at < file.size(); at += 12) lines.push_back(file.substr(at, 12));
      std::sort(lines.begin(), lines.end());
      file.clear();
      for (const std::string& line : lines) file += line;
    }
    write_file(directory.file("test.dat"), file);
    // The thread count stands first so that it can be exchanged below while the rest stays the
    // same.
    std::vector<std::string> arguments = {"-j1", "test.dat", "--"};
    arguments.insert(arguments.end(), c.checked.begin(), c.checked.end());
    const run_result one = run_reccheck(directory.path, arguments);
    EXPECT_EQ(2, one.status);
    for (const std::string& line : c.named) EXPECT_NE(std::string::npos, one.err.find(line)) << one.err;
    // Few different texts fit the room for the tallies, however often they repeat, so the totals
    // must be exact and not lower bounds.
    EXPECT_EQ(std::string::npos, one.err.find("at least")) << one.err;
    for (const char* threads : {"-j2", "-j4"}) {
      arguments[0] = threads;
      const run_result many = run_reccheck(directory.path, arguments);
      EXPECT_EQ(one.status, many.status) << threads;
      // Output and messages are compared in full, so the names, their order and the counts must
      // not depend on how the threads divided the file.
      EXPECT_EQ(one.out, many.out) << threads;
      EXPECT_EQ(one.err, many.err) << threads;
    }
  }
}

// Where the first line gives no record length nothing more is read: the
// figures say so instead of showing the order as if the whole input had
// been checked. Past a bad line in lines of a known length the check goes
// on, and the order is followed over it.
TEST(ReccheckEndToEnd, SaysOnlyWhatWasChecked) {
  temp_directory source;
  const std::string file = written_file(source, command);
  std::string short_line = file;
  // Record 5 loses a character. The lines behind it lie one byte earlier: record 27 starts at 572
  // - 1 = 571.
  short_line.erase(4 * line_length + 10, 1);
  const std::string partly = "no: the figures cover the records before the bad line";
  // The figure "complete" appears when the check stopped early, and "sorted" and "duplicates" are
  // then left out. In the other two cases the reading went to the end, so "complete" is absent and
  // the order has its figure. The bad line is no record, but it keeps its number, so the break in
  // the order is still told at record 27.
  const check_case cases[] = {
      {"random bytes, -s",
       {{"r", pseudo_random_bytes(5000)}},
       {"-s", "r"},
       2,
       "reccheck: r: record 1 ...",
       {{"records", "0"}, {"complete", partly}, {"sorted", "<none>"}, {"duplicates", "<none>"}}},
      {"a short line, -s --",
       {{"f", short_line}},
       with_command({"-s", "f"}),
       2,
       "reccheck: f: record 5 (byte 107): a line of 19 characters; the records have 20\n"
       "reccheck: f: record 27 (byte 571): out of order: its key sorts before the previous record's "
       "(AAAAA-026--AAAA----- < ZZZZZ-025--ZZZZ-----); the record before, record 26 (byte 549), may be the damaged "
       "one\n"
       "reccheck: not the records of the command line: 1999 records, checksum ...",
       {{"records", "1999"}, {"complete", "<none>"}, {"sorted", "no"}, {"bad lines", "1"}, {"same records", "no"}}},
      {"right, -s",
       {{"f", file}},
       {"-s", "f"},
       2,
       "reccheck: f: record 27 ...",
       {{"complete", "<none>"}, {"sorted", "no"}}},
  };
  for (const check_case& c : cases) expect_check(c);
}

// Damage at places where the neighbour could be blamed instead: in the first line, which would
// otherwise set the record length, in a record whose successor then looks out of order, and at the
// border of two files.
TEST(ReccheckEndToEnd, BlamesTheRightLine) {
  temp_directory source;
  // Records of 10 characters, in lines of 12 bytes; the offsets for `nul`, `tab` and
  // `two_first_lines` count in twelves, those in the sorted file in 22.
  const std::string plain = written_file(source, {"5"});
  const std::string first_cut = plain.substr(5);  // sed '1s/^00000//'
  const std::string file = written_file(source, command);
  ASSERT_EQ(0, run_program("/bin/sh", source.path, {"-c", "LC_ALL=C sort test.dat >sorted.dat"}).status);
  const std::string sorted = read_file(source.file("sorted.dat")).value_or("");
  std::string raised = sorted;
  // The raised record still follows its predecessor in order; it is the next one, 101, that sorts
  // before it. The message has to name both, since the order alone does not tell which of them was
  // damaged.
  raised[99 * line_length] = 'Z';  // record 100 now sorts after record 101
  std::string lower_case = sorted;
  lower_case[99 * line_length] = 'x';
  std::string nul = plain;
  // Byte 28, offset 4 of the third line. The NUL is reported as a hole and ends the line there;
  // the five characters behind it, from byte 29 to the CR at 34, are a bad line of their own. One
  // byte thus costs two bad lines, and four of the five records remain good.
  nul[2 * 12 + 4] = '\0';
  std::string tab = plain;
  // Byte 45, offset 9 of the fourth line, so column 10. The line has the right length, which
  // leaves the character itself as the fault.
  tab[3 * 12 + 9] = '\t';
  // The first two records and then all five: seven good lines in which the first two occur twice,
  // which is no problem without -s or a command line.
  const std::string two_first_lines = plain.substr(0, 24) + plain;
  // With the first line too short or too long, the length of 10 must come from the lines after it,
  // and the first line is the one counted as bad. -l gives the length outright; a value that
  // contradicts recgen's arguments ends the run as a usage error. Across files the keys are shown
  // in the order of the -k options, number before letters, and the record before is named with its
  // own file, p1, record 5 at byte 88.
  const check_case cases[] = {
      {"the first line cut short",
       {{"f", first_cut}},
       {"f"},
       2,
       "reccheck: f: record 1 (byte 5): a line of 5 characters; the records have 10\n",
       {{"records", "4"}, {"record length", "10"}, {"bad lines", "1"}}},
      {"the first line too long",
       {{"f", "0" + plain}},
       {"f"},
       2,
       "reccheck: f: record 1 (byte 10): no CR LF after 10 characters: the line is longer than a record\n",
       {{"records", "4"}, {"record length", "10"}, {"bad lines", "1"}}},
      {"the first line cut short, -l10",
       {{"f", first_cut}},
       {"-l10", "f"},
       2,
       "reccheck: f: record 1 (byte 5): a line of 5 characters; the records have 10\n",
       {{"record length", "10"}}},
      {"the first line cut short, -l 10",
       {{"f", first_cut}},
       {"-l", "10", "f"},
       2,
       "reccheck: f: record 1 (byte 5): a line of 5 characters; the records have 10\n",
       {}},
      {"-l with -s, grouped", {{"f", plain}}, {"-sl10", "f"}, 0, "", {{"records", "5"}, {"sorted", "yes"}}},
      {"-l agrees with recgen's", {{"f", plain}}, {"-l10", "f", "--", "5"}, 0, "", {{"same records", "yes"}}},
      {"-l disagrees with recgen's",
       {{"f", plain}},
       {"-l11", "f", "--", "5"},
       1,
       "reccheck: -l 11 is not the record length of recgen's arguments\n" + usage,
       {}},
      {"-l 0", {{"f", plain}}, {"-l0", "f"}, 1, "reccheck: invalid length: 0 (1 to 32767)\n" + usage, {}},
      {"-l too long",
       {{"f", plain}},
       {"-l", "32768", "f"},
       1,
       "reccheck: invalid length: 32768 (1 to 32767)\n" + usage,
       {}},
      {"-l not a number", {{"f", plain}}, {"-l1x", "f"}, 1, "reccheck: invalid length: 1x (1 to 32767)\n" + usage, {}},
      {"-l without its length", {{"f", plain}}, {"f", "-l"}, 1, "reccheck: -l needs a length\n" + usage, {}},
      {"out of order: the record before is named",
       {{"s", raised}},
       {"-s", "s"},
       2,
       "reccheck: s: record 101 (byte 2200): out of order: its key sorts before the previous record's (" +
           sorted.substr(100 * line_length, 20) + " < " + raised.substr(99 * line_length, 20) +
           "); the record before, record 100 (byte 2178), may be the damaged one\n",
       {{"sorted", "no"}}},
      {"out of order across files",
       {{"p1", sorted.substr(100 * line_length, 5 * line_length)}, {"p2", sorted.substr(0, 5 * line_length)}},
       {"-s", "-k7:3", "-k1:5", "p1", "p2"},
       2,
       "reccheck: p2: record 1 (byte 0): out of order: its key sorts before the previous record's (" +
           sorted.substr(6, 3) + " " + sorted.substr(0, 5) + " < " + sorted.substr(104 * line_length + 6, 3) + " " +
           sorted.substr(104 * line_length, 5) +
           "); the record before, p1: record 5 (byte 88), may be the damaged one\n",
       {}},
      {"a lower-case letter",
       {{"s", lower_case}},
       {"-s", "s"},
       2,
       "reccheck: s: record 100 (byte 2178): character 0x78 (x) in column 1: a record holds only -, 0 to 9 and A to "
       "Z\n",
       {{"records", "1999"}, {"bad lines", "1"}}},
      // Not "nul.dat": Windows takes that name for its null device.
      {"a NUL",
       {{"zero.dat", nul}},
       {"zero.dat"},
       2,
       "reccheck: zero.dat: record 3 (byte 28): NUL bytes from byte 28 to byte 28: a hole, as a writer that stopped "
       "leaves\n"
       "reccheck: zero.dat: record 4 (byte 34): a line of 5 characters; the records have 10\n",
       {{"records", "4"}, {"bad lines", "2"}}},
      {"a tab, against the command line",
       {{"f", tab}},
       {"f", "--", "5"},
       2,
       "reccheck: f: record 4 (byte 45): character 0x09 in column 10: a record holds only -, 0 to 9 and A to Z\n"
       "reccheck: not the records of the command line: 4 records, checksum fe6da7b10b9576d9dda5c39e57158306; the "
       "command line writes 5 records, checksum e182698361a3e52cf1fe0a579271e9db\n"
       "reccheck: missing: record 4 of the command line: 000000003-\n"
       "reccheck: 0 lines of the input that the command line does not write (or writes fewer times), 1 record of the "
       "command line missing\n",
       {{"same records", "no"}}},
      {"lines 2 and 3 agree with line 1", {{"f", two_first_lines}}, {"f"}, 0, "", {{"records", "7"}}},
  };
  for (const check_case& c : cases) expect_check(c);
}

// -j N checks files with N threads, and gives -j 1's report; standard
// input is read by one thread, whatever -j says.
TEST(ReccheckThreadCount, GivesOneThreadsReportForFilesAndStandardInput) {
  temp_directory source;
  // Takes the place of the longer list of the same name outside, which with_command uses; that is
  // why the arguments after "--" are put together by hand here.
  const std::vector<std::string> command = {"-l20", "1:5", "7:3", "3000"};
  std::string file = written_file(source, command);
  // Offset 6 is the first digit of the number. It becomes 9, or 0 where it was 9 already, so the
  // record is changed in either case and the check has something to report.
  file[1234 * 22 + 6] = file[1234 * 22 + 6] == '9' ? '0' : '9';
  write_file(source.file("f"), file);
  std::vector<std::string> against = {"--"};
  against.insert(against.end(), command.begin(), command.end());
  std::vector<std::string> one = {"-j", "1", "f"};
  one.insert(one.end(), against.begin(), against.end());
  const run_result expected = run_reccheck(source.path, one);
  EXPECT_EQ(2, expected.status);
  // The null pointer stands for a run without -j, whose default must give the same report; the
  // cast lets the compiler see one type for the whole list.
  for (const char* threads : {"-j4", "-j16", static_cast<const char*>(nullptr)}) {
    std::vector<std::string> arguments = {"f"};
    if (threads != nullptr) arguments.insert(arguments.begin(), threads);
    arguments.insert(arguments.end(), against.begin(), against.end());
    const run_result result = run_reccheck(source.path, arguments);
    EXPECT_EQ(expected.status, result.status) << (threads == nullptr ? "default" : threads);
    EXPECT_EQ(expected.out, result.out);
    EXPECT_EQ(expected.err, result.err);
  }
  run_options from_file;
  from_file.input_path = source.file("f");
  std::vector<std::string> piped = {"-j4", "-"};
  piped.insert(piped.end(), against.begin(), against.end());
  const run_result result = run_reccheck(source.path, piped, from_file);
  EXPECT_EQ(2, result.status);
  // Status and figures agree with the run on the file. The messages are not compared: they name
  // another input, and standard input can't be read a second time for the records.
  EXPECT_EQ(expected.out, result.out);
}

// The damage that transfers, sorts and lost writers leave, each in one
// copy of the 2000 records, checked in one run against the command line,
// alone, with -e and with -s: every damage is named, with exact counts,
// and -j 4 gives -j 1's report.
TEST(ReccheckEndToEnd, NamesEveryDamageOfACopyInOneRead) {
  temp_directory source;
  const std::string file = written_file(source, command);
  ASSERT_EQ(0, run_program("/bin/sh", source.path, {"-c", "LC_ALL=C sort test.dat >sorted.dat"}).status);
  const std::string sorted = read_file(source.file("sorted.dat")).value_or("");
  const std::vector<std::string> random_command = {"-r", "-l20", "1:5", "7:3", "12-15", "2000"};
  // -f sends the random file to c.dat, so that it does not replace test.dat. The list without -f
  // is kept apart because it serves below as the command line to check against.
  std::vector<std::string> random_arguments = {"-fc.dat"};
  random_arguments.insert(random_arguments.end(), random_command.begin(), random_command.end());
  ASSERT_EQ(0, run_recgen(source.path, random_arguments).status);
  const std::string random_file = read_file(source.file("c.dat")).value_or("");
  // The lines from index `first` up to, but not including, `end`, counted from 0. Damaged copies
  // are put together from such pieces: leaving out 700 to 800 loses records 701 to 800.
  const auto lines = [&](std::size_t first, std::size_t end) {
    return file.substr(first * line_length, (end - first) * line_length);
  };
  std::string changed = file;
  // Record 10 keeps its letters, so the order is unbroken there and -s still finds its first fault
  // at record 27. The second change puts a lower-case letter in column 3 of record 50, byte 49 *
  // 22 + 2 = 1080, which makes that line a bad one.
  changed[9 * line_length + 7] = '9';  // record 10's number: "009" becomes "099"
  changed[49 * line_length + 2] = 'x';

  const std::string differ = "reccheck: not the records of the command line: ";
  const std::string writes = "; the command line writes 2000 records, checksum d56fd0fec2ed04598662b692e81e2c2a\n";
  // The files are in the order written, so -s finds this in all copies but the sorted one. It
  // holds as long as the damage leaves the first 27 records in place and in order; a new copy
  // damaged earlier would need a text of its own.
  const std::string order =
      "reccheck: f: record 27 (byte 572): out of order: its key sorts before the previous record's "
      "(AAAAA-026--AAAA----- < ZZZZZ-025--ZZZZ-----); the record before, record 26 (byte 550), may be the damaged "
      "one\n";
  const auto counts = [](const std::string& foreign, const std::string& missing) {
    return "reccheck: " + foreign + " of the input that the command line does not write (or writes fewer times), " +
           missing + " of the command line missing\n";
  };
  // A stray line adds no record, and the 2000 good ones still match in count and checksum, so
  // reccheck can say that nothing else is wrong.
  const std::string good_lines = "reccheck: besides the bad lines, the input holds the command line's records\n";
  // Shared by the two cuts: once the piece of a line at the end is set aside, both files hold the
  // same 1500 records.
  const std::string ends = differ + "1500 records, checksum 694cb50388a921aa58f0154df7d3199b" + writes +
                           "reccheck: records 1501 to 2000 of the command line missing (500 records): the input "
                           "ends after record 1500\n" +
                           counts("0 lines", "500 records");
  std::string doubled_names;
  // Of the 100 doubled records the first ten are named. The second copy of the block starts behind
  // 800 lines, at byte 17600, so its line k is record 801 + k, and the command line has its text
  // first as record 701 + k. The total still counts all 100.
  for (int k = 0; k < 10; ++k) {
    doubled_names += "reccheck: f: record " + std::to_string(801 + k) + " (byte " + std::to_string(17600 + 22 * k) +
                     "): written 2 times in the input, 1 time by the command line " + "(first as its record " +
                     std::to_string(701 + k) + "): " + line_at(file, 700 + k).substr(0, 20) + "\n";
  }
  const std::string doubled = differ + "2100 records, checksum f171fdf098ff5a11d57ffe81e9daf75f" + writes +
                              doubled_names + counts("100 lines", "0 records");
  // Two hints at the end of the messages: so few lines match that the command line itself is
  // doubted, and the first lines fit it once -r is added.
  const std::string random_hint =
      "reccheck: fewer than 1 in 100 of the input's lines are records of the command line: is it the command line "
      "that wrote the input?\n"
      "reccheck: the input's first 3 lines are the first records of the command line with -r added: -- -r -l20 "
      "1:5 7:3 12-15 2000\n";
  // `err` holds for the plain check and serves for -e too where `exact_err` is empty, that is,
  // where the order adds nothing to tell.
  struct damaged_copy {
    const char* name;
    std::string content;
    std::string bad_lines;  // the figure
    std::string err;        // alone; with -s, the first record out of order comes first
    std::string exact_err;  // with -e
  };
  // The hole spans ten lines, bytes 11000 to 11219, but counts as one bad line, and the records
  // behind it keep their numbers. A whole block missing is told as one range instead of 100 names.
  // Swapped blocks and the sorted copy hold the right records, so they fail with -e alone, or, for
  // the swap, with -s as well.
  const damaged_copy copies[] = {
      {"a stray line at the end", file + "hello world\r\n", "1",
       "reccheck: f: record 2001 (byte 44011): a line of 11 characters; the records have 20\n" + good_lines, ""},
      {"a stray line in the middle", lines(0, 1000) + "hello world\r\n" + lines(1000, 2000), "1",
       "reccheck: f: record 1001 (byte 22011): a line of 11 characters; the records have 20\n" + good_lines, ""},
      {"a byte dropped", file.substr(0, 1000 * line_length + 5) + file.substr(1000 * line_length + 6), "1",
       "reccheck: f: record 1001 (byte 22019): a line of 19 characters; the records have 20\n" + differ +
           "1999 records, checksum 1a030a99c95cdb330f250a8e82e6395c" + writes +
           "reccheck: missing: record 1001 of the command line: MMMMM-100--MMMM-----\n" + counts("0 lines", "1 record"),
       ""},
      {"a hole of NUL bytes", lines(0, 500) + std::string(10 * line_length, '\0') + lines(510, 2000), "1",
       "reccheck: f: record 501 (byte 11000): NUL bytes from byte 11000 to byte 11219: a hole, as a writer that "
       "stopped leaves\n" +
           differ + "1990 records, checksum ad087c5fa93c0a7120afca8edc3b0696" + writes +
           "reccheck: records 501 to 510 of the command line missing (10 records)\n" + counts("0 lines", "10 records"),
       ""},
      {"cut at a line end", lines(0, 1500), "0", ends,
       "reccheck: f: record 1501 (byte 33000): missing: the input ends after 1500 records; the command line writes "
       "2000\n" +
           ends},
      {"cut within a line", file.substr(0, 1500 * line_length + 7), "1",
       "reccheck: f: record 1501 (byte 33007): the file ends within the line\n" + ends, ""},
      {"a block lost", lines(0, 700) + lines(800, 2000), "0",
       differ + "1900 records, checksum b96da40cecdaaea137456ea3e66160f5" + writes +
           "reccheck: records 701 to 800 of the command line missing (100 records)\n" +
           counts("0 lines", "100 records"),
       "reccheck: f: record 701 (byte 15400): not what the command line writes there\n" + differ +
           "1900 records, checksum b96da40cecdaaea137456ea3e66160f5" + writes +
           "reccheck: records 701 to 800 of the command line missing (100 records): it belongs before f: record 701 "
           "(byte 15400)\n" +
           counts("0 lines", "100 records")},
      {"a block doubled", lines(0, 800) + lines(700, 2000), "0", doubled,
       "reccheck: f: record 801 (byte 17600): not what the command line writes there\n" + doubled},
      {"two blocks swapped", lines(0, 100) + lines(200, 300) + lines(100, 200) + lines(300, 2000), "0", "",
       "reccheck: f: record 101 (byte 2200): not what the command line writes there\n"
       "reccheck: the same records in another order\n"},
      {"a record changed and a bad line", changed, "1",
       "reccheck: f: record 50 (byte 1080): character 0x78 (x) in column 3: a record holds only -, 0 to 9 and A to "
       "Z\n" +
           differ + "1999 records, checksum 2113b459f63aa674e83b45b501a2f5bc" + writes +
           "reccheck: f: record 10 (byte 198): not written by the command line: JJJJJ-099--JJJJ-----\n"
           "reccheck: missing: record 10 of the command line: JJJJJ-009--JJJJ-----\n"
           "reccheck: missing: record 50 of the command line: XXXXX-049--XXXX-----\n" +
           counts("1 line", "2 records"),
       "reccheck: f: record 10 (byte 205): not what the command line writes there\n"
       "reccheck: f: record 50 (byte 1080): character 0x78 (x) in column 3: a record holds only -, 0 to 9 and A to "
       "Z\n" +
           differ + "1999 records, checksum 2113b459f63aa674e83b45b501a2f5bc" + writes +
           "reccheck: f: record 10 (byte 198): not written by the command line: JJJJJ-099--JJJJ-----\n"
           "reccheck: missing: record 10 of the command line: JJJJJ-009--JJJJ-----: it belongs before f: record 10 "
           "(byte 198)\n"
           "reccheck: missing: record 50 of the command line: XXXXX-049--XXXX-----\n" +
           counts("1 line", "2 records")},
      {"a sorted copy", sorted, "0", "",
       "reccheck: f: record 2 (byte 22): not what the command line writes there\n"
       "reccheck: the same records in another order\n"},
  };
  for (const damaged_copy& copy : copies) {
    const bool sorted_copy = std::string(copy.name) == "a sorted copy";
    for (const char* option : {"", "-e", "-s"}) {
      const bool exact = std::string(option) == "-e";
      const bool sorted_check = std::string(option) == "-s";
      std::string err = exact && !copy.exact_err.empty() ? copy.exact_err : copy.err;
      // The broken order comes at record 27, before the damage in these files, so its message goes
      // in front of the others.
      if (sorted_check && !sorted_copy) err.insert(0, order);
      // The status follows from the messages: a run with nothing to tell passed, and one with a
      // problem gives 2.
      const int status = err.empty() ? 0 : 2;
      std::vector<std::string> arguments = {"f"};
      // The empty text stands for the plain check and must not be passed on as an argument, where
      // it would be taken for a file name.
      if (option[0] != '\0') arguments.insert(arguments.begin(), option);
      for (const char* threads : {"-j1", "-j4"}) {
        std::vector<std::string> with_threads = with_command(arguments);
        with_threads.insert(with_threads.begin(), threads);
        SCOPED_TRACE(std::string(copy.name) + " " + option + " " + threads);
        // Three checks of eleven copies at two thread counts are 66 runs, and the expected text is
        // the same for one thread and four.
        expect_check({copy.name, {{"f", copy.content}}, with_threads, status, err, {{"bad lines", copy.bad_lines}}});
      }
    }
  }
  // A copy whose lines end in LF alone, with -t and without.
  std::string lf_file;
  std::string lf_changed;
  // Each line gives up its CR, which leaves 21 bytes: 2000 lines make 42000. The changed copy is
  // treated in the same way.
  for (std::size_t at = 0; at < file.size(); at += line_length) {
    lf_file += file.substr(at, line_length - 2) + "\n";
    lf_changed += changed.substr(at, line_length - 2) + "\n";
  }
  // The problems are those of the changed copy with CR LF, moved to lines of 21 bytes: record 10
  // starts at 9 * 21 = 189, and the wrong character of record 50 stands at 49 * 21 + 2 = 1031. The
  // checksums are unchanged.
  const std::string lf_changed_err =
      "reccheck: f: record 10 (byte 196): not what the command line writes there\n"
      "reccheck: f: record 50 (byte 1031): character 0x78 (x) in column 3: a record holds only -, 0 to 9 and A to Z\n" +
      differ + "1999 records, checksum 2113b459f63aa674e83b45b501a2f5bc" + writes +
      "reccheck: f: record 10 (byte 189): not written by the command line: JJJJJ-099--JJJJ-----\n"
      "reccheck: missing: record 10 of the command line: JJJJJ-009--JJJJ-----: it belongs before f: record 10 (byte "
      "189)\n"
      "reccheck: missing: record 50 of the command line: XXXXX-049--XXXX-----\n" +
      counts("1 line", "2 records");
  for (const char* threads : {"-j1", "-j4"}) {
    SCOPED_TRACE(threads);
    // The checksum has to equal that of the file with CR LF, since with -t the missing CR is made
    // up for; "bytes" counts what is really there.
    expect_check({"an LF copy, -t",
                  {{"f", lf_file}},
                  with_command({threads, "-t", "f"}),
                  0,
                  "",
                  {{"records", "2000"},
                   {"bytes", "42000"},
                   {"checksum", "d56fd0fec2ed04598662b692e81e2c2a"},
                   {"bad lines", "0"},
                   {"same records", "yes"}}});
    expect_check({"an LF copy, -t -e, changed",
                  {{"f", lf_changed}},
                  with_command({threads, "-t", "-e", "f"}),
                  2,
                  lf_changed_err,
                  {{"bytes", "42000"}, {"bad lines", "1"}}});
    // Without -t the first line is already a fault at byte 20, where the CR should be. No records
    // are counted, and the message points to the option.
    expect_check({"an LF copy without -t",
                  {{"f", lf_file}},
                  {threads, "f"},
                  2,
                  "reccheck: f: record 1 (byte 20): the line ends in LF without CR\n"
                  "reccheck: the first line ends in LF alone, as a copy made in text mode leaves it: -t checks such "
                  "a copy\n",
                  {{"records", "0"}}});
  }
  // Parts cut by bytes (split -b), records running on from one into the
  // next, and an empty part among them: one stream, places named in the
  // part where a record begins.
  const std::vector<std::size_t> cuts = {10000, 10000, 20000, 30007};
  // The doubled block starts at byte 17600, which is 7600 in p2, as that part begins at 10000. The
  // first line that begins in p2 is index 455, at byte 10010; the line at index 800 is then its
  // record 800 - 455 + 1 = 346. A line cut by the border belongs to the part where it starts.
  const std::string doubled_parts_err =
      differ + "2100 records, checksum f171fdf098ff5a11d57ffe81e9daf75f" + writes +
      "reccheck: p2: record 346 (byte 7600): written 2 times in the input, 1 time by the command line (first as its "
      "record 701): YYYYY-700--YYYY-----\n...";
  // 1364 lines end at byte 30008, one past the last cut, so p4 begins with the LF of the line
  // before and its own first line starts at its byte 1. With two characters too many, that line
  // lacks its CR at byte 1 + 20 = 21.
  std::string joined_line = lines(0, 1364);  // two bytes more in the first line that begins in the last part
  joined_line.append("XX");
  joined_line.append(lines(1364, 2000));
  for (const char* threads : {"-j1", "-j4"}) {
    SCOPED_TRACE(threads);
    const auto parts_of = [&](const std::string& content) {
      std::map<std::string, std::string> parts;
      std::size_t from = 0;
      // Runs once more than there are cuts: the last part goes from the last cut to the end of the
      // content, whatever its length.
      for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : content.size();
        std::string name = "p";
        name += static_cast<char>('0' + k);
        parts[name] = content.substr(from, to - from);
        from = to;
      }
      return parts;
    };
    // The thread count is put in front of the names because with_command takes options and files
    // as one list.
    const std::vector<std::string> names = {threads, "p0", "p1", "p2", "p3", "p4"};
    expect_check({"parts cut by bytes",
                  parts_of(file),
                  with_command(names),
                  0,
                  "",
                  {{"records", "2000"}, {"bytes", "44000"}, {"bad lines", "0"}, {"same records", "yes"}}});
    // The parts have the same cuts, but the content is 2200 bytes longer, all of them in the last
    // part.
    expect_check({"parts cut by bytes, a block doubled",
                  parts_of(lines(0, 800) + lines(700, 2000)),
                  with_command(names),
                  2,
                  doubled_parts_err,
                  {{"bad lines", "0"}}});
    expect_check({"parts cut by bytes, a line cut within a part",
                  parts_of(joined_line),
                  with_command(names),
                  2,
                  "reccheck: p4: record 1 (byte 21): no CR LF after 20 characters: the line is longer than a "
                  "record\n...",
                  {{"bad lines", "1"}, {"records", "1999"}}});
  }
  // Checked without -r, a random file.
  expect_check({"a random file, no -r",
                {{"f", random_file}},
                with_command({"-j4", "f"}),
                2,
                differ + "...",
                {{"bad lines", "0"}}});
  for (const char* threads : {"-j1", "-j4"}) {
    write_file(source.file("f"), random_file);
    const run_result checked = run_reccheck(source.path, with_command({threads, "f"}));
    EXPECT_EQ(2, checked.status);
    // Guards the subtraction in the next line: with messages shorter than the hint the unsigned
    // difference would wrap round.
    ASSERT_LE(random_hint.size(), checked.err.size());
    // The hint is compared as the end of the messages, as the names before it are not of interest
    // here. It has to come out alike for one thread and for four.
    EXPECT_EQ(random_hint, checked.err.substr(checked.err.size() - random_hint.size())) << threads;
  }
  // And the other way round: a plain file checked with -r.
  write_file(source.file("f"), file);
  // The arguments are those of the random file, and the input is the plain one. The hint must now
  // offer the same list with -r taken away, not added.
  std::vector<std::string> with_random = {"f", "--"};
  with_random.insert(with_random.end(), random_command.begin(), random_command.end());
  const run_result checked = run_reccheck(source.path, with_random);
  EXPECT_NE(std::string::npos,
            checked.err.find("reccheck: the input's first 3 lines are the first records of the command line with -r "
                             "taken away: -- -l20 1:5 7:3 12-15 2000\n"))
      << checked.err;
}
