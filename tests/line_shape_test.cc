// tests/line_shape_test.cc: telling right lines from bad ones, and where a bad one goes wrong.
#include "checking/line_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One input for scan_lines with a record length of 3, and what the scan has to report for it.
struct shape_case {
  const char* name;
  std::string bytes;
  // Right lines before the fault, or all the whole lines when there is none.
  std::size_t whole_lines;
  std::size_t fault_offset;  // where there is a fault
  line_fault fault;
  // False when more bytes may follow: a cut line at the end is then no fault, unless the bytes at
  // hand already show one.
  bool at_end;
};

}  // namespace

TEST(ScanLines, NamesTheFirstBadLineAndItsByte) {
  // Two right lines of 5 bytes each, so a third line starts at byte 10. In "short" its CR stands
  // at 12, where the third character belongs; in "long" the D stands at 13, where the CR belongs.
  const std::string two = "A-C\r\n0Z9\r\n";
  const shape_case cases[] = {
      {"right", two, 2, 0, line_fault::none, true},
      {"empty", "", 0, 0, line_fault::none, true},
      {"short", two + "AB\r\nXYZ\r\n", 2, 12, line_fault::short_line, true},
      {"empty line", two + "\r\n", 2, 10, line_fault::short_line, true},
      {"long", two + "ABCD\r\n", 2, 13, line_fault::long_line, true},
      {"CR not followed by LF", two + "ABC\rX\r\n", 2, 13, line_fault::long_line, true},
      {"LF alone at the end", two + "ABC\n", 2, 13, line_fault::lf_alone, true},
      {"LF alone inside", two + "A\nBC\r\n", 2, 11, line_fault::lf_alone, true},
      // Two short lines that fill exactly one line's bytes: the inner line end shows.
      {"two lines in one", "A\r\nB\r\n" + two, 0, 1, line_fault::short_line, true},
      {"unfinished at the end", two + "AB", 2, 12, line_fault::unfinished, true},
      {"unfinished before its LF", two + "ABC\r", 2, 14, line_fault::unfinished, true},
      {"partial, more to come", two + "ABC\r", 2, 0, line_fault::none, false},
      {"partial short line shows", two + "A\r\n", 2, 11, line_fault::short_line, false},
      // Only "-", "0" to "9" and "A" to "Z" are record characters.
      {"lower-case letter", two + "AbC\r\n", 2, 11, line_fault::bad_character, true},
      {"NUL", two + std::string("AB\0\r\n", 5), 2, 12, line_fault::bad_character, true},
      {"CR inside", "A\rC\r\n", 0, 1, line_fault::bad_character, true},
      {"high byte", two + "AB\xC3\r\n", 2, 12, line_fault::bad_character, true},
      {"the line end before the character", two + "aB\r\nXYZ\r\n", 2, 12, line_fault::short_line, true},
      {"a character in a line after right ones", two + two + "ABC\r\nA B\r\n", 5, 26, line_fault::bad_character, true},
  };
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.name);
    const shape_scan scan = scan_lines(c.bytes.data(), c.bytes.size(), 3, c.at_end);
    EXPECT_EQ(c.whole_lines, scan.whole_lines);
    EXPECT_EQ(c.fault, scan.fault);
    // Without a fault the offset means nothing, and the 0 in those rows is just a filler.
    if (c.fault != line_fault::none) {
      EXPECT_EQ(c.fault_offset, scan.fault_offset);
    }
  }
}

// Each byte in each column of a record in the middle of a run, where the
// vector paths and the tails of the counts meet it.
TEST(ScanLines, TakesEveryRecordCharacterAndNoOther) {
  // All 37 record characters in one record: 10 digits, 26 letters and the hyphen. With CR LF a
  // line is 39 bytes long.
  std::string right;
  for (char c = '0'; c <= '9'; ++c) right += c;
  for (char c = 'A'; c <= 'Z'; ++c) right += c;
  right += '-';
  std::string lines;
  for (int i = 0; i < 5; ++i) lines += right + "\r\n";
  const std::size_t line_length = right.size() + 2;
  ASSERT_EQ(line_fault::none, scan_lines(lines.data(), lines.size(), right.size(), true).fault);
  // The counter is an int because a char could not count to 256, and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    // LF is left out because inside a record it gives another fault, lf_alone. CR stays in: before
    // the line's end it counts as a bad character, even in the last column, right before the real
    // CR.
    if (right.find(c) != std::string::npos || c == '\n') continue;
    SCOPED_TRACE(byte);
    // The second line has right lines on both sides; the fifth is the last, with no bytes after
    // it.
    for (const std::size_t line : {std::size_t{1}, std::size_t{4}}) {
      for (std::size_t column = 0; column < right.size(); ++column) {
        std::string damaged = lines;
        damaged[line * line_length + column] = c;
        const shape_scan scan = scan_lines(damaged.data(), damaged.size(), right.size(), true);
        // An assertion here ends the test at the first wrong fault, since the nested loops could
        // otherwise repeat the same failure thousands of times.
        ASSERT_EQ(line_fault::bad_character, scan.fault) << line << " " << column;
        EXPECT_EQ(line, scan.whole_lines);
        EXPECT_EQ(line * line_length + column, scan.fault_offset);
      }
    }
  }
}

TEST(ScanLines, FindsAStrayLineFeedFarIntoALongRun) {
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += "0123456789\r\n";
  lines[4321 * 12 + 5] = '\n';
  const shape_scan scan = scan_lines(lines.data(), lines.size(), 10, true);
  EXPECT_EQ(4321u, scan.whole_lines);
  EXPECT_EQ(line_fault::lf_alone, scan.fault);
  EXPECT_EQ(4321u * 12 + 5, scan.fault_offset);
}

TEST(ScanLines, FindsAStrayCharacterFarIntoALongRun) {
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += "0123456789\r\n";
  // A lower-case letter leaves all the line ends in place, so the character check alone can find
  // this one.
  lines[4321 * 12 + 5] = 'x';
  const shape_scan scan = scan_lines(lines.data(), lines.size(), 10, true);
  EXPECT_EQ(4321u, scan.whole_lines);
  EXPECT_EQ(line_fault::bad_character, scan.fault);
  EXPECT_EQ(4321u * 12 + 5, scan.fault_offset);
}

TEST(FindRecordLength, ReadsTheFirstLine) {
  first_line first;
  shape_scan scan;
  ASSERT_TRUE(find_record_length("ABCD\r\nAB", 8, true, &first, &scan));
  EXPECT_EQ(4u, first.record_length);
  EXPECT_EQ(line_fault::none, scan.fault);

  // False means undecided: no line end so far, and more bytes may bring one. The same bytes at the
  // end of the input are decided, as an unfinished line.
  EXPECT_FALSE(find_record_length("ABCD", 4, false, &first, &scan));  // more to come
  ASSERT_TRUE(find_record_length("ABCD", 4, true, &first, &scan));
  EXPECT_EQ(line_fault::unfinished, scan.fault);
  // An LF without CR is a fault whatever follows, so this is decided before the end of the input.
  ASSERT_TRUE(find_record_length("AB\nCD", 5, false, &first, &scan));
  EXPECT_EQ(line_fault::lf_alone, scan.fault);
  EXPECT_EQ(2u, scan.fault_offset);
  // An empty input is decided too, and has no fault.
  ASSERT_TRUE(find_record_length("", 0, true, &first, &scan));
  EXPECT_EQ(line_fault::none, scan.fault);

  // The limit itself is still a right length. One character more is a fault, and it is reported
  // without waiting for the end of the input.
  std::string longest(max_check_record_length, 'X');
  longest += "\r\n";
  ASSERT_TRUE(find_record_length(longest.data(), longest.size(), true, &first, &scan));
  EXPECT_EQ(max_check_record_length, first.record_length);
  std::string too_long(max_check_record_length + 1, 'X');
  too_long += "\r\n";
  ASSERT_TRUE(find_record_length(too_long.data(), too_long.size(), false, &first, &scan));
  EXPECT_EQ(line_fault::too_long_first, scan.fault);
}

// The line ends are counted in byte-wide lanes: lines whose LFs all fall in
// one lane, over more lines than a byte counts, are all right. The buffer
// goes on past the bytes scanned, to a stray LF that the scan must not see.
TEST(ScanLines, CountsLineEndsPastWhatOneByteHolds) {
  // With CR LF the lines are 16, 32 and 64 bytes long, so the LF keeps the same place in each
  // block of 16 bytes and one lane has to count them all.
  for (std::size_t record_length : {14u, 30u, 62u}) {
    // The counts lie around the point where a byte wraps: 256 LFs in one lane would read as 0.
    for (std::size_t lines : {255u, 256u, 257u, 1000u}) {
      SCOPED_TRACE(std::to_string(record_length) + " " + std::to_string(lines));
      std::string bytes;
      for (std::size_t i = 0; i < lines; ++i) bytes += std::string(record_length, '0') + "\r\n";
      const std::size_t size = bytes.size();
      // `size` was taken before this line, so the 100 lines' worth of zeros and the LF after them
      // lie outside the scan.
      bytes += std::string(100 * (record_length + 2), '0') + "\n";
      const shape_scan scan = scan_lines(bytes.data(), size, record_length, true);
      EXPECT_EQ(lines, scan.whole_lines);
      EXPECT_EQ(line_fault::none, scan.fault);
    }
  }
}

TEST(FindRecordLength, BlamesAFirstLineThatLinesTwoAndThreeDisagreeWith) {
  // `decided` is what the call returns. In a row where it is false, the length and the fault are
  // fillers that the loop does not look at.
  struct row {
    const char* name;
    std::string bytes;
    std::size_t record_length;
    line_fault fault;
    bool at_end;
    bool decided;
  };
  const row rows[] = {
      {"all agree", "AAAAA\r\nBBBBB\r\nCCCCC\r\n", 5, line_fault::none, true, true},
      {"first shorter", "AA\r\nBBBBB\r\nCCCCC\r\n", 5, line_fault::short_line, true, true},
      {"first longer", "AAAAAAA\r\nBBBBB\r\nCCCCC\r\n", 5, line_fault::long_line, true, true},
      {"lines 2 and 3 disagree", "AA\r\nBBBBB\r\nCCC\r\n", 2, line_fault::none, true, true},
      {"line 3 ends in LF alone", "AA\r\nBBBBB\r\nCCCCC\n", 2, line_fault::none, true, true},
      {"two lines only", "AA\r\nBBBBB\r\n", 2, line_fault::none, true, true},
      {"line 3 still to come", "AA\r\nBBBBB\r\nCC", 0, line_fault::none, false, false},
      {"line 3 cut at the end", "AA\r\nBBBBB\r\nCC", 2, line_fault::none, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    first_line first;
    shape_scan scan;
    ASSERT_EQ(r.decided, find_record_length(r.bytes.data(), r.bytes.size(), r.at_end, &first, &scan));
    if (!r.decided) continue;
    EXPECT_EQ(r.record_length, first.record_length);
    EXPECT_EQ(r.fault, scan.fault);
    EXPECT_EQ(r.fault != line_fault::none, first.blamed);
    if (r.fault != line_fault::none) {
      // The blame falls on the first line as a whole, so the offset is its start and not the byte
      // where its length goes wrong.
      EXPECT_EQ(0u, scan.fault_offset);
      EXPECT_EQ(0u, scan.whole_lines);
    }
  }
}
