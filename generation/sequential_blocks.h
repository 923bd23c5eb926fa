// generation/sequential_blocks.h: blocks of sequential records, changing only what varies.
#ifndef RECGEN_GENERATION_SEQUENTIAL_BLOCKS_H_
#define RECGEN_GENERATION_SEQUENTIAL_BLOCKS_H_

#include <cstdint>

#include "generation/number_text.h"
#include "generation/record_buffer.h"
#include "generation/record_layout.h"

// Lays records [first, first + count) into the lines of `buffer` from its
// start. `is_first_block`: the buffer holds only its fill; otherwise it
// holds the block of records [first - capacity, first), and only what
// differs from those is rewritten. `number` is scratch space.
void lay_sequential_block(const record_layout& layout, const record_buffer& buffer, std::int64_t first,
                          std::int64_t count, bool is_first_block, number_text* number);

#endif  // RECGEN_GENERATION_SEQUENTIAL_BLOCKS_H_
