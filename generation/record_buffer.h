// generation/record_buffer.h: the block of consecutive lines that records are built in.
#ifndef RECGEN_GENERATION_RECORD_BUFFER_H_
#define RECGEN_GENERATION_RECORD_BUFFER_H_

#include <cstdint>

#include "generation/heap_array.h"
#include "generation/record_layout.h"

// Aimed-at size of one block, and so of one write. bench/README.md has the
// measurements behind it.
constexpr std::int64_t block_target_bytes = 2 << 20;

// `capacity` lines of `line_length` bytes: a record and CR LF each. In
// sequential mode the capacity is a multiple of 10^repeating_places (and of
// 26 when letters show), so a line holds, block after block, records whose
// letter and whose lowest repeating_places digits are the same: only the
// higher digits need rewriting. Obtained once per run.
struct record_buffer {
  heap_array<char> lines;
  std::int64_t capacity = 0;
  int line_length = 0;
  int repeating_places = 0;
  std::int64_t repeat_span = 1;  // 10^repeating_places
};

// Sizes the block to about `block_bytes` (none beyond what the run's
// `record_count` records need) and lays the "-" fill, the line ends and, in
// random mode, the characters that no draw changes. False when no memory can be had.
bool obtain_record_buffer(const record_layout& layout, bool random_mode, std::int64_t record_count,
                          std::int64_t block_bytes, record_buffer* buffer);

// Lays the line that every line of a block starts as, the record's length
// and CR LF: the "-" fill, the line end and, in random mode, the characters
// that no draw changes.
void lay_first_line(char* line, const record_layout& layout, bool random_mode);

inline char* line_of(const record_buffer& buffer, std::int64_t slot) {
  return buffer.lines.items + slot * buffer.line_length;
}

#endif  // RECGEN_GENERATION_RECORD_BUFFER_H_
