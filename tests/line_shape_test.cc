// tests/line_shape_test.cc: telling right lines from bad ones, and where a bad one goes wrong.
#include "checking/line_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct shape_case {
  const char* name;
  std::string bytes;
  std::size_t whole_lines;
  std::size_t fault_offset;  // where there is a fault
  line_fault fault;
  bool at_end;
};

}  // namespace

TEST(ScanLines, NamesTheFirstBadLineAndItsByte) {
  const std::string two = "abc\r\ndef\r\n";
  const shape_case cases[] = {
      {"right", two, 2, 0, line_fault::none, true},
      {"empty", "", 0, 0, line_fault::none, true},
      {"short", two + "ab\r\nxyz\r\n", 2, 12, line_fault::short_line, true},
      {"empty line", two + "\r\n", 2, 10, line_fault::short_line, true},
      {"long", two + "abcd\r\n", 2, 13, line_fault::long_line, true},
      {"CR not followed by LF", two + "abc\rx\r\n", 2, 13, line_fault::long_line, true},
      {"LF alone at the end", two + "abc\n", 2, 13, line_fault::lf_alone, true},
      {"LF alone inside", two + "a\nbc\r\n", 2, 11, line_fault::lf_alone, true},
      // Two short lines that fill exactly one line's bytes: the inner line end shows.
      {"two lines in one", "a\r\nb\r\n" + two, 0, 1, line_fault::short_line, true},
      {"CR inside is a character", "a\rc\r\n", 1, 0, line_fault::none, true},
      {"unfinished at the end", two + "ab", 2, 12, line_fault::unfinished, true},
      {"unfinished before its LF", two + "abc\r", 2, 14, line_fault::unfinished, true},
      {"partial, more to come", two + "abc\r", 2, 0, line_fault::none, false},
      {"partial short line shows", two + "a\r\n", 2, 11, line_fault::short_line, false},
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

// The line ends are counted in byte-wide lanes: lines whose LFs all fall in
// one lane, over more lines than a byte counts, are all right. The buffer
// goes on past the bytes scanned, to a stray LF that the scan must not see.
TEST(ScanLines, CountsLineEndsPastWhatOneByteHolds) {
  for (std::size_t record_length : {14u, 30u, 62u}) {
    for (std::size_t lines : {255u, 256u, 257u, 1000u}) {
      SCOPED_TRACE(std::to_string(record_length) + " " + std::to_string(lines));
      std::string bytes;
      for (std::size_t i = 0; i < lines; ++i) bytes += std::string(record_length, '0') + "\r\n";
      const std::size_t size = bytes.size();
      bytes += std::string(100 * (record_length + 2), '0') + "\n";
      const shape_scan scan = scan_lines(bytes.data(), size, record_length, true);
      EXPECT_EQ(lines, scan.whole_lines);
      EXPECT_EQ(line_fault::none, scan.fault);
    }
  }
}
