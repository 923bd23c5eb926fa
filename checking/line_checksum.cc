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

// The hashes of a batch of lines first, then the tallies: a loop of
// tallies alone keeps many of its cache misses in flight at once, where
// one that hashed each line between them took 2.5 times the time of the
// whole check against a command line (a table of 1 MiB, 12.5 million
// lines a side).
void tally_line_hashes(const char* lines, std::size_t line_length, std::int64_t count, tally_side side,
                       line_checksum* sum, bucket_tally* tallies) {
  constexpr std::int64_t batch = 256;
  line_checksum hashes[batch];
  line_checksum total = *sum;
  for (std::int64_t done = 0; done < count; done += batch) {
    const std::int64_t size = count - done < batch ? count - done : batch;
    for (std::int64_t i = 0; i < size; ++i, lines += line_length) {
      const XXH128_hash_t hash = XXH3_128bits(lines, line_length);
      hashes[i] = {hash.high64, hash.low64};
      add_checksum(&total, hashes[i]);
    }
    if (side == tally_side::input) {
      for (std::int64_t i = 0; i < size; ++i) tallies[bucket_of(hashes[i])] += tally_term(hashes[i]);
    } else {
      for (std::int64_t i = 0; i < size; ++i) tallies[bucket_of(hashes[i])] -= tally_term(hashes[i]);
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
