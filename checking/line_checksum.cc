// checking/line_checksum.cc: the order-free checksum of a file's lines.
#include "checking/line_checksum.h"

// Header-only: the build copies xxhash.h into its own directory, so that
// cross builds can use the host's copy.
#define XXH_INLINE_ALL
#include "xxhash.h"

void add_checksum(line_checksum* sum, line_checksum term) {
  const std::uint64_t low = sum->low + term.low;
  sum->high += term.high + (low < term.low ? 1 : 0);
  sum->low = low;
}

line_checksum hash_line(const char* line, std::size_t line_length) {
  const XXH128_hash_t hash = XXH3_128bits(line, line_length);
  return {hash.high64, hash.low64};
}

void add_line_hashes(const char* lines, std::size_t line_length, std::int64_t count, line_checksum* sum) {
  line_checksum total = *sum;
  for (std::int64_t i = 0; i < count; ++i, lines += line_length) {
    const XXH128_hash_t hash = XXH3_128bits(lines, line_length);
    add_checksum(&total, {hash.high64, hash.low64});
  }
  *sum = total;
}

void tally_line_hashes(const char* lines, std::size_t line_length, std::int64_t count, tally_side side,
                       line_checksum* sum, bucket_tally* tallies) {
  line_checksum total = *sum;
  const bool input = side == tally_side::input;
  for (std::int64_t i = 0; i < count; ++i, lines += line_length) {
    const XXH128_hash_t hash = XXH3_128bits(lines, line_length);
    add_checksum(&total, {hash.high64, hash.low64});
    bucket_tally& tally = tallies[hash.low64 >> (64 - bucket_bits)];
    if (input) {
      ++tally.input;
      tally.difference += hash.high64;
    } else {
      ++tally.expected;
      tally.difference -= hash.high64;
    }
  }
  *sum = total;
}

void format_checksum(const line_checksum& sum, char (&text)[checksum_text_size]) {
  constexpr const char* digits = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    text[i] = digits[(sum.high >> (60 - 4 * i)) & 0xF];
    text[16 + i] = digits[(sum.low >> (60 - 4 * i)) & 0xF];
  }
  text[32] = '\0';
}
