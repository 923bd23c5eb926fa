// checking/line_shape.h: lines of exactly one record length of record characters, each ending in CR LF.
#ifndef RECGEN_CHECKING_LINE_SHAPE_H_
#define RECGEN_CHECKING_LINE_SHAPE_H_

#include <cstddef>
#include <cstdint>

// What is wrong with the first bad line. Every use is a switch without a
// default.
enum class line_fault {
  none,
  short_line,      // CR LF before the record length
  long_line,       // no CR LF after the record length
  lf_alone,        // LF without the CR before it
  unfinished,      // the file ends within the line
  too_long_first,  // no line end where the longest record's would be
  bad_character,   // a byte other than "-", "0" to "9" and "A" to "Z" in the record
};

// 1 for a character that recgen writes in a record ("-", "0" to "9", "A"
// to "Z"), else 0. The three tests exclude each other, so that they add
// up: a form the compiler turns into vector code, where it made the tests
// joined by "or" into a scalar bit test.
inline unsigned char record_character_count(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return static_cast<unsigned char>((byte == '-' ? 1 : 0) + (static_cast<unsigned char>(byte - '0') < 10 ? 1 : 0) +
                                    (static_cast<unsigned char>(byte - 'A') < 26 ? 1 : 0));
}

inline bool is_record_character(char c) { return record_character_count(c) != 0; }

// A record is at most this long: what recgen writes, and what the reader
// keeps whole in its buffer.
constexpr std::size_t max_check_record_length = 32767;

struct shape_scan {
  std::size_t whole_lines = 0;  // right lines from the start of the bytes
  line_fault fault = line_fault::none;
  std::size_t fault_offset = 0;  // of the first byte at fault, from the start of the bytes
  std::size_t line_end = 0;      // short_line: the characters before the line's CR LF
};

// The first line of an input whose record length is not given.
struct first_line {
  std::size_t record_length = 0;
  // The first line's own length differs from the one that lines 2 and 3
  // agree on, which is then the record length: the first line is at fault.
  bool blamed = false;
  std::size_t own_length = 0;
};

// Checks data[0, size), which starts at a line's start, against lines of
// `record_length` record characters and CR LF. A line ends at its LF; a
// wrong line end is named before a bad character in the same line. The
// scan stops at the first bad line; it also stops before a partial last
// line, which is a fault (`unfinished`) only when `at_end` says that no
// more bytes follow.
shape_scan scan_lines(const char* data, std::size_t size, std::size_t record_length, bool at_end);

// The record length from data[0, size), the start of the input: the first
// line's, unless lines 2 and 3 end right and agree on another one. False
// while more bytes are needed to tell (never when `at_end`); a fault in
// the first line comes back in *scan with no whole lines (for a blamed
// first line, a short or long line at its first byte).
bool find_record_length(const char* data, std::size_t size, bool at_end, first_line* first, shape_scan* scan);

// A bad line, taken byte by byte from its start to where the next line
// starts: the byte after its LF, or, once it reaches a NUL byte, the first
// byte after the NULs that is not NUL (a hole that a writer which stopped
// leaves holds no line ends, and the first record after it is kept).
struct bad_stretch {
  bool in_nuls = false;
  bool has_nuls = false;
  std::size_t first_nul = 0;  // from the stretch's start
  std::size_t last_nul = 0;
  std::size_t length = 0;  // the bytes taken so far
};

// Takes the next bytes of *stretch from data[0, size): returns how many
// belong to it, and sets *ended when the next line starts among them.
std::size_t take_bad_bytes(bad_stretch* stretch, const char* data, std::size_t size, bool* ended);

// The LF bytes of data[0, size).
std::int64_t count_line_ends(const char* data, std::size_t size);

// The bytes that find_record_length may need at hand: three longest lines.
constexpr std::size_t record_length_window = 3 * (max_check_record_length + 2);

#endif  // RECGEN_CHECKING_LINE_SHAPE_H_
