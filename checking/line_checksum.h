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

// A line's hash, with its CR LF.
line_checksum hash_line(const char* line, std::size_t line_length);

// Adds the hashes of `count` lines of `line_length` bytes each, one after
// the other from `lines`.
void add_line_hashes(const char* lines, std::size_t line_length, std::int64_t count, line_checksum* sum);

// The lines of the input and the records of the command line, put into
// buckets by the top bits of their hashes' low halves: the tally of a
// bucket where the two differ shows it, and only that bucket's lines need
// be looked at again to tell which. A tally is one word, the input's
// terms added and the command line's taken away: the count in its low
// tally_count_bits bits and the hashes' high halves above them, so zero
// where the two agree. Tallies of parts add up to the whole's. Checking
// the bench file against its command line took, side by side with no
// tallies, 16 % longer with two words a bucket (both counts and the sum)
// in 65536 buckets, 11 % with one word, 7 % with one word in 32768 (a
// table of 256 KiB, which stays in the cache).
using bucket_tally = std::uint64_t;
constexpr int bucket_bits = 15;
constexpr std::size_t bucket_count = std::size_t{1} << bucket_bits;
constexpr int tally_count_bits = 20;

inline std::size_t bucket_of(const line_checksum& hash) {
  return static_cast<std::size_t>(hash.low >> (64 - bucket_bits));
}

inline bucket_tally tally_term(const line_checksum& hash) {
  return (hash.high >> tally_count_bits << tally_count_bits) | 1;
}

// The input's lines less the command line's records in a bucket, where
// that is less than 2^19 either way.
inline std::int64_t count_difference(bucket_tally tally) {
  constexpr std::uint64_t mask = (std::uint64_t{1} << tally_count_bits) - 1;
  const std::int64_t low = static_cast<std::int64_t>(tally & mask);
  return low < (std::int64_t{1} << (tally_count_bits - 1)) ? low : low - (std::int64_t{1} << tally_count_bits);
}

// Whose lines are tallied.
enum class tally_side { input, expected };

// Adds the hashes as add_line_hashes does, and tallies each line in its
// bucket of tallies[0, bucket_count).
void tally_line_hashes(const char* lines, std::size_t line_length, std::int64_t count, tally_side side,
                       line_checksum* sum, bucket_tally* tallies);

// 32 lowercase hex digits, most significant first, and a NUL.
constexpr std::size_t checksum_text_size = 33;
void format_checksum(const line_checksum& sum, char (&text)[checksum_text_size]);

#endif  // RECGEN_CHECKING_LINE_CHECKSUM_H_
