// checking/line_checksum.h: the order-free checksum of a file's lines.
#ifndef RECGEN_CHECKING_LINE_CHECKSUM_H_
#define RECGEN_CHECKING_LINE_CHECKSUM_H_

#include <cstddef>
#include <cstdint>

// The sum, modulo 2^128, of the XXH3-128 hashes (seed 0) of lines, each
// hashed with its CR LF. The order of the lines does not change it, and the
// sums of the parts of a file add up to the sum of the whole.
struct line_checksum {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

inline bool operator==(const line_checksum& a, const line_checksum& b) { return a.high == b.high && a.low == b.low; }

void add_checksum(line_checksum* sum, line_checksum term);

// Adds the hashes of `count` lines of `line_length` bytes each, one after
// the other from `lines`.
void add_line_hashes(const char* lines, std::size_t line_length, std::int64_t count, line_checksum* sum);

// 32 lowercase hex digits, most significant first, and a NUL.
constexpr std::size_t checksum_text_size = 33;
void format_checksum(const line_checksum& sum, char (&text)[checksum_text_size]);

#endif  // RECGEN_CHECKING_LINE_CHECKSUM_H_
