// checking/line_shape.h: lines of exactly one record length, each ending in CR LF.
#ifndef RECGEN_CHECKING_LINE_SHAPE_H_
#define RECGEN_CHECKING_LINE_SHAPE_H_

#include <cstddef>

// What is wrong with the first bad line. Every use is a switch without a
// default.
enum class line_fault {
  none,
  short_line,      // CR LF before the record length
  long_line,       // no CR LF after the record length
  lf_alone,        // LF without the CR before it
  unfinished,      // the file ends within the line
  too_long_first,  // no line end where the longest record's would be
};

// A record is at most this long: what recgen writes, and what the reader
// keeps whole in its buffer.
constexpr std::size_t max_check_record_length = 32767;

struct shape_scan {
  std::size_t whole_lines = 0;  // right lines from the start of the bytes
  line_fault fault = line_fault::none;
  std::size_t fault_offset = 0;  // of the first byte at fault, from the start of the bytes
  std::size_t line_end = 0;      // short_line: the characters before the line's CR LF
};

// Checks data[0, size), which starts at a line's start, against lines of
// `record_length` characters and CR LF. A line ends at its LF; a CR
// elsewhere is a character of the record. The scan stops at the first bad
// line; it also stops before a partial last line, which is a fault
// (`unfinished`) only when `at_end` says that no more bytes follow.
shape_scan scan_lines(const char* data, std::size_t size, std::size_t record_length, bool at_end);

// The record length that the first line shows, from data[0, size). False
// while more bytes are needed to tell (never when `at_end`); a fault in
// the first line comes back in *scan with no whole lines.
bool find_record_length(const char* data, std::size_t size, bool at_end, std::size_t* record_length, shape_scan* scan);

#endif  // RECGEN_CHECKING_LINE_SHAPE_H_
