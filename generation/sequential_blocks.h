// generation/sequential_blocks.h: blocks of sequential records, changing only what varies.
#ifndef RECGEN_GENERATION_SEQUENTIAL_BLOCKS_H_
#define RECGEN_GENERATION_SEQUENTIAL_BLOCKS_H_

#include <cstdint>

#include "generation/number_text.h"
#include "generation/record_buffer.h"
#include "generation/record_layout.h"

// Lays records [first, first + count) into the lines of `buffer` from its
// start. `shift` 0: the buffer holds only its fill; otherwise it holds the
// block of records [first - shift, first - shift + capacity), and only what
// differs from those is rewritten. Requires: shift a multiple of the
// buffer's capacity. `number` is scratch space.
void lay_sequential_block(const record_layout& layout, const record_buffer& buffer, std::int64_t first,
                          std::int64_t count, std::int64_t shift, number_text* number);

#endif  // RECGEN_GENERATION_SEQUENTIAL_BLOCKS_H_
