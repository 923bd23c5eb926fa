// tests/line_shape_test.cc: telling right lines from bad ones, and where a bad one goes wrong.
#include "checking/line_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct shape_case {
  const char* name;
  std::string bytes;
  bool at_end;
  std::size_t whole_lines;
  line_fault fault;
  std::size_t fault_offset;
};

}  // namespace

TEST(ScanLines, NamesTheFirstBadLineAndItsByte) {
  const std::string two = "abc\r\ndef\r\n";
  const shape_case cases[] = {
      {"right", two, true, 2, line_fault::none, 0},
      {"empty", "", true, 0, line_fault::none, 0},
      {"short", two + "ab\r\nxyz\r\n", true, 2, line_fault::short_line, 12},
      {"empty line", two + "\r\n", true, 2, line_fault::short_line, 10},
      {"long", two + "abcd\r\n", true, 2, line_fault::long_line, 13},
      {"CR not followed by LF", two + "abc\rx\r\n", true, 2, line_fault::long_line, 13},
      {"LF alone at the end", two + "abc\n", true, 2, line_fault::lf_alone, 13},
      {"LF alone inside", two + "a\nbc\r\n", true, 2, line_fault::lf_alone, 11},
      // Two short lines that fill exactly one line's bytes: the inner line end shows.
      {"two lines in one", "a\r\nb\r\n" + two, true, 0, line_fault::short_line, 1},
      {"CR inside is a character", "a\rc\r\n", true, 1, line_fault::none, 0},
      {"unfinished at the end", two + "ab", true, 2, line_fault::unfinished, 12},
      {"unfinished before its LF", two + "abc\r", true, 2, line_fault::unfinished, 14},
      {"partial, more to come", two + "abc\r", false, 2, line_fault::none, 0},
      {"partial short line shows", two + "a\r\n", false, 2, line_fault::short_line, 11},
  };
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.name);
    const shape_scan scan = scan_lines(c.bytes.data(), c.bytes.size(), 3, c.at_end);
    EXPECT_EQ(c.whole_lines, scan.whole_lines);
    EXPECT_EQ(c.fault, scan.fault);
    if (c.fault != line_fault::none) {
      EXPECT_EQ(c.fault_offset, scan.fault_offset);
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

TEST(FindRecordLength, ReadsTheFirstLine) {
  std::size_t length = 99;
  shape_scan scan;
  ASSERT_TRUE(find_record_length("abcd\r\nab", 8, false, &length, &scan));
  EXPECT_EQ(4u, length);
  EXPECT_EQ(line_fault::none, scan.fault);

  EXPECT_FALSE(find_record_length("abcd", 4, false, &length, &scan));  // more to come
  ASSERT_TRUE(find_record_length("abcd", 4, true, &length, &scan));
  EXPECT_EQ(line_fault::unfinished, scan.fault);
  ASSERT_TRUE(find_record_length("ab\ncd", 5, false, &length, &scan));
  EXPECT_EQ(line_fault::lf_alone, scan.fault);
  EXPECT_EQ(2u, scan.fault_offset);
  ASSERT_TRUE(find_record_length("", 0, true, &length, &scan));
  EXPECT_EQ(line_fault::none, scan.fault);

  std::string longest(max_check_record_length, 'x');
  longest += "\r\n";
  ASSERT_TRUE(find_record_length(longest.data(), longest.size(), false, &length, &scan));
  EXPECT_EQ(max_check_record_length, length);
  std::string too_long(max_check_record_length + 1, 'x');
  too_long += "\r\n";
  ASSERT_TRUE(find_record_length(too_long.data(), too_long.size(), false, &length, &scan));
  EXPECT_EQ(line_fault::too_long_first, scan.fault);
}
