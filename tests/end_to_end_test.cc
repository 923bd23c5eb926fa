// tests/end_to_end_test.cc: whole runs of the built tool, checked to the byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/command_line_errors.h"
#include "tests/test_support.h"

namespace {

// Expected on standard error right after the message for an unknown option; the other failures
// tested here print their message without it.
const std::string usage_line = "USAGE: recgen [-r] [-f file_name] count\n";

// Lines of `count` records in the default plain layout, from record 0.
std::string plain_lines(int count, int length = 10) {
  // The number is nine digits with leading zeros, placed at the left and cut on the right when the
  // record is shorter; dashes fill the rest. Record 12 at length 10 is "000000012-", while at
  // length 5 it is "00000", since the cut drops the low digits. Both counts given to replace must
  // be the same minimum, or the line would change its length.
  std::string text;
  for (int i = 0; i < count; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09d", i);
    std::string line(static_cast<std::size_t>(length), '-');
    line.replace(0, std::min(9, length), digits, static_cast<std::size_t>(std::min(9, length)));
    text += line + "\r\n";
  }
  return text;
}

// One run and all that can be observed of it. The last two members have defaults, so a row that
// prints no marks and writes test.dat can stop after `file`. An empty string in `file` is not
// nullopt: it demands a file of zero bytes.
struct run_case {
  std::vector<std::string> arguments;
  int status;
  std::string err;
  std::optional<std::string> file;  // nullopt: the file must not exist
  std::string out = "";
  std::string file_name = "test.dat";
};

// Brackets keep an empty argument visible in a failure's trace: {"", "5"} shows as " [] [5]".
std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " [" + argument + "]";
  return text;
}

// Each call gets its own directory, so no file from one case can satisfy the next. `existing` is
// put in place before the run. Afterwards `c.file` decides first: if set, the file must hold
// exactly those bytes, whatever was there before. With nullopt, the old bytes must remain, or no
// file may exist if there was none.
void expect_run(const run_case& c, const std::optional<std::string>& existing = std::nullopt) {
  SCOPED_TRACE(describe(c.arguments));
  temp_directory directory;
  if (existing) write_file(directory.file(c.file_name), *existing);
  const run_result result = run_recgen(directory.path, c.arguments);
  EXPECT_EQ(c.status, result.status);
  EXPECT_EQ(c.err, result.err);
  EXPECT_EQ(c.out, result.out);
  const std::optional<std::string> file = read_file(directory.file(c.file_name));
  if (c.file) {
    // The assertion returns on failure, so the next line never dereferences an empty optional.
    ASSERT_TRUE(file.has_value()) << "no file " << c.file_name;
    EXPECT_EQ(*c.file, *file);
  } else if (existing) {
    // A deleted file compares as "<gone>", which gives an ordinary mismatch instead of an
    // exception from value().
    EXPECT_EQ(*existing, file.value_or("<gone>")) << "a failing run changed the existing file";
  } else {
    EXPECT_FALSE(file.has_value()) << "a failing run created " << c.file_name;
  }
}

}  // namespace

TEST(EndToEnd, CommandLineErrorsCreateNoFile) {
  for (const command_line_error& row : command_line_errors())
    expect_run({row.arguments, row.status, row.message, std::nullopt});
}

TEST(EndToEnd, AFailingRunLeavesAnExistingFileUntouched) {
  // The last row has a valid length and count and fails only at its last argument, since a field
  // 20 wide can't fit in 10 characters. It shows that the file is not opened until all the
  // arguments have been accepted.
  const run_case cases[] = {
      {{"abc"}, 2, "Invalid Field specification: abc\n", std::nullopt},
      {{"-l0", "5"}, 1, "Invalid length: -l0\n", std::nullopt},
      {{"-x"}, 1, "Invalid option: -x\n" + usage_line, std::nullopt},
      {{"-l10", "5", "1:20"}, 2, "Field out of range: 1:20\n", std::nullopt},
  };
  for (const run_case& c : cases) expect_run(c, std::string("keep me\r\n"));
}

TEST(EndToEnd, WritesThePlainLayout) {
  // A mark belongs to each record number above 0 that 1000 divides, and numbering starts at 0. So
  // 1000 records end at 999 and print nothing, 1001 print one mark, 2000 end at 1999 and still
  // print one, and 2500 pass 1000 and 2000 and print two. A run without a count succeeds and
  // leaves an empty file. The two a.dat rows give the same options in a different order and must
  // give the same bytes.
  const run_case cases[] = {
      {{"3"}, 0, "", crlf_lines({"000000000-", "000000001-", "000000002-"})},
      {{"-l9", "2"}, 0, "", crlf_lines({"000000000", "000000001"})},
      {{"-l12", "1"}, 0, "", crlf_lines({"000000000---"})},
      {{"-L15", "2"}, 0, "", crlf_lines({"000000000------", "000000001------"})},
      {{"-l012", "1"}, 0, "", crlf_lines({"000000000---"})},
      {{"-l12abc", "1"}, 0, "", crlf_lines({"000000000---"})},
      {{"-l5", "3"}, 0, "", crlf_lines({"00000", "00000", "00000"})},
      {{"-l1", "2"}, 0, "", crlf_lines({"0", "0"})},
      {{"0"}, 0, "", ""},
      {{"-r"}, 0, "", ""},
      {{"0", "5"}, 0, "", plain_lines(5)},
      {{"", "5"}, 0, "", plain_lines(5)},
      {{"00000000000000000000005"}, 0, "", plain_lines(5)},
      {{"1000"}, 0, "", plain_lines(1000)},
      {{"1001"}, 0, "", plain_lines(1001), "."},
      {{"2000"}, 0, "", plain_lines(2000), "."},
      {{"2500"}, 0, "", plain_lines(2500), ".."},
      {{"-l32767", "1"}, 0, "", plain_lines(1, 32767)},
      {{"3", "-fa.dat", "-l12", "-r"},
       0,
       "",
       crlf_lines({"000000346---", "000000130---", "000010982---"}),
       "",
       "a.dat"},
      {{"-r", "-l12", "-fa.dat", "3"},
       0,
       "",
       crlf_lines({"000000346---", "000000130---", "000010982---"}),
       "",
       "a.dat"},
  };
  for (const run_case& c : cases) expect_run(c);
}

TEST(EndToEnd, ReplacesAnExistingFile) {
  // Two records take 24 bytes, far fewer than the 1000 already there, so a run that overwrote
  // without truncating would leave a tail of x. The second call checks that even a run of no
  // records empties the file.
  expect_run({{"2"}, 0, "", plain_lines(2)}, std::string(1000, 'x'));
  expect_run({{"0"}, 0, "", ""}, std::string("old content"));
}

TEST(EndToEnd, WritesTheFieldedLayout) {
  // Fields alternate in the order given, not by position: letter, number, letter and so on. A
  // field of width 0 writes nothing but still takes its turn, so "4:0" makes "5:3" a letter field,
  // and "11:0", just past the end of a 10-character record, makes "1:3" a number field. Characters
  // that no field covers stay dashes.
  const run_case cases[] = {
      {{"-l20", "1:5", "7:3", "12-15", "3"},
       0,
       "",
       crlf_lines({"AAAAA-000--AAAA-----", "BBBBB-001--BBBB-----", "CCCCC-002--CCCC-----"})},
      {{"-l10", "1:3", "4:0", "5:3", "1"}, 0, "", crlf_lines({"AAA-AAA---"})},
      {{"-l8", "3:2", "6:2", "1"}, 0, "", crlf_lines({"--AA-00-"})},
      {{"-l6", "2"}, 0, "", crlf_lines({"000000", "000000"})},
      {{"-l6", "1:6", "2"}, 0, "", crlf_lines({"AAAAAA", "BBBBBB"})},
      {{"1:5", "-l10", "2", "3-4"}, 0, "", crlf_lines({"AA00A-----", "BB01B-----"})},
      // A later field overwrites an earlier one; a field may end at the record's end.
      {{"-l10", "1:10", "3:4", "10:1", "2"}, 0, "", crlf_lines({"AA0000AAAA", "BB0001BBBB"})},
      {{"-l10", "11:0", "1:3", "1"}, 0, "", crlf_lines({"000-------"})},
      {{"-l99", "1:1", "1:99", "1"}, 0, "", crlf_lines({std::string(99, '0')})},
  };
  for (const run_case& c : cases) expect_run(c);
}

TEST(EndToEnd, FieldedLayoutFollowsTheRecordNumber) {
  temp_directory directory;
  ASSERT_EQ(0, run_recgen(directory.path, {"-l20", "1:5", "7:3", "12-15", "28"}).status);
  const std::string file = read_file(directory.file("test.dat")).value();
  // Each line is 20 characters plus CR LF. The size is asserted first because the offsets below
  // rely on it.
  ASSERT_EQ(28u * 22u, file.size());
  // The letter is the record number modulo 26, so record 26 returns to A while its number goes on.
  EXPECT_EQ("AAAAA-026--AAAA-----\r\n", file.substr(std::size_t{26} * 22, 22));
  EXPECT_EQ("BBBBB-027--BBBB-----\r\n", file.substr(std::size_t{27} * 22, 22));

  ASSERT_EQ(0, run_recgen(directory.path, {"-l6", "1:2", "3:4", "1235"}, {}).status);
  // Record 1234 is the last, so substr needs no length. Its letter is M because 1234 = 47 * 26 +
  // 12, and its number exactly fills the field.
  EXPECT_EQ("MM1234\r\n", read_file(directory.file("test.dat")).value().substr(std::size_t{1234} * 8));
  ASSERT_EQ(0, run_recgen(directory.path, {"-l4", "1:1", "2:2", "124"}).status);
  // A number wider than its field keeps its leading digits: 123 in two columns shows as 12. The
  // letter is T because 123 % 26 is 19.
  EXPECT_EQ("T12-\r\n", read_file(directory.file("test.dat")).value().substr(std::size_t{123} * 6));
}

TEST(EndToEnd, RandomModeGivesTheFixedSequence) {
  // Plain records take one draw each: 346, 130, 10982. Fielded records take one draw per field,
  // from the same sequence. In the second row 346 gives I (346 % 26 is 8), 130 fills the number
  // field, 10982 gives K, and the next draw, 1090, is cut to 109. A field of width 0 uses up a
  // draw too: in the third row "4:0" takes 130, so "5:3" shows K from 10982.
  const run_case cases[] = {
      {{"-r", "3"}, 0, "", crlf_lines({"000000346-", "000000130-", "000010982-"})},
      {{"-r", "-l20", "1:5", "7:3", "2"}, 0, "", crlf_lines({"IIIII-130-----------", "KKKKK-109-----------"})},
      {{"-r", "-l10", "1:3", "4:0", "5:3", "2"}, 0, "", crlf_lines({"III-KKK---", "YYY-TTT---"})},
      {{"-r", "-l4", "2"}, 0, "", crlf_lines({"0000", "0000"})},
      {{"-r", "-l12", "1:1", "2:8", "3"}, 0, "", crlf_lines({"I00000130---", "K00001090---", "I00007117---"})},
      {{"-r", "0"}, 0, "", ""},
  };
  for (const run_case& c : cases) expect_run(c);
}

TEST(EndToEnd, TwoRandomRunsWriteTheSameFile) {
  temp_directory directory;
  const std::vector<std::string> arguments = {"-r", "-l80", "1:10", "11:9", "21:20", "41:10", "61:20", "5000"};
  ASSERT_EQ(0, run_recgen(directory.path, arguments).status);
  // Read before the second run, which writes to the same name.
  const std::string first = read_file(directory.file("test.dat")).value();
  ASSERT_EQ(0, run_recgen(directory.path, arguments).status);
  EXPECT_EQ(first, read_file(directory.file("test.dat")).value());
  EXPECT_EQ(5000u * 82u, first.size());
}

TEST(EndToEnd, ReportsFilesThatCannotBeCreated) {
  struct creation_case {
    std::vector<std::string> arguments;
    std::string path;        // as the message shows it
    std::string posix_text;  // the system's text on POSIX systems
    std::string file_name;   // must not appear
  };
  const std::string long_name(300, 'n');
  // With "-f" alone the path is empty, and "5" must not be taken as the file name. For "-f." the
  // path is the directory itself, which exists already, so that row looks for another name. The
  // 300-character name exceeds the usual limit of 255 bytes for one path component.
  const creation_case cases[] = {
      {{"-f", "5"}, "", "No such file or directory", "5"},
      {{"-fmissing/x.dat", "5"}, "missing/x.dat", "No such file or directory", "missing/x.dat"},
      {{"-f.", "5"}, ".", "Is a directory", "x"},
      {{"-f" + long_name, "5"}, long_name, "File name too long", long_name},
      // Typed in UTF-8; on Windows outside the ANSI code page.
      {{"-fнет/жук.dat", "5"}, "нет/жук.dat", "No such file or directory", "нет/жук.dat"},
  };
  for (const creation_case& c : cases) {
    SCOPED_TRACE(describe(c.arguments));
    temp_directory directory;
    const run_result result = run_recgen(directory.path, c.arguments);
    EXPECT_EQ(1, result.status);
    EXPECT_TRUE(is_creation_failure_message(result.err, c.path, c.posix_text)) << result.err;
    EXPECT_EQ("", result.out);
    EXPECT_FALSE(read_file(directory.file(c.file_name)).has_value()) << "a failing run created " << c.file_name;
  }
}

TEST(EndToEnd, WritesFilesByTheNameTyped) {
  // Outside the ANSI code page of a Windows system set for Western Europe.
  const run_case cases[] = {
      {{"-fжук.dat", "2"}, 0, "", plain_lines(2), "", "жук.dat"},
      {{"-fΔΣ€.dat", "1"}, 0, "", plain_lines(1), "", "ΔΣ€.dat"},
  };
  for (const run_case& c : cases) expect_run(c);

  // This case can't use expect_run, whose fresh directory has no subdirectory: "d" must exist
  // before the run, as the tool fails on a missing parent.
  temp_directory directory;
  ASSERT_EQ(0, mkdir(directory.file("d").c_str(), 0777));
  const std::string long_path = "d/" + std::string(70, 'p') + ".dat";  // longer than 64, accepted as typed
  const run_result result = run_recgen(directory.path, {"-f" + long_path, "1"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(plain_lines(1), read_file(directory.file(long_path)).value_or("<none>"));
}
