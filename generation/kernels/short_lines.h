// generation/kernels/short_lines.h: random lines of at most 32 bytes planned to be built whole, sixteen at a time.
#ifndef RECGEN_GENERATION_KERNELS_SHORT_LINES_H_
#define RECGEN_GENERATION_KERNELS_SHORT_LINES_H_

#include <cstdint>

#include "generation/random_source.h"

// Sixteen lines are built in registers, each run's sixteen draws giving its
// texts, and stored whole: cheaper than one store per run of columns and
// line, which dominates such lines.
constexpr int short_line_bytes = 32;
constexpr int short_line_sources = 64;

// What one run of columns of a short line shows of its draw.
enum class short_text : std::uint8_t {
  letter,       // the draw's letter, in every column of the run
  one_digit,    // a number field one wide
  two_digits,   // a number field two wide, from character first_char on
  five_digits,  // the draw's five digits with leading zeros, from first_char on
};

struct short_line_column {
  std::uint32_t multiplier;  // from the line's start state to the run's draw
  std::uint32_t increment;
  std::int32_t record_offset;
  std::int32_t length;
  std::int32_t first_char;
  short_text text;
};

// Sixteen lines as vectors: which characters of which draws go to each
// 16-byte piece of them, and the characters that never change.
struct short_line_plan {
  struct run {
    std::uint32_t multiplier;
    std::uint32_t increment;
    short_text text;
    std::uint8_t first_source;  // its draws' texts, in 16-byte registers from this one on
  };
  int line_length;
  int run_count;
  run runs[short_line_bytes];
  // Piece c of the sixteen lines is constants[16c...] with, for each entry
  // e in [c * piece_entries, (c + 1) * piece_entries), the bytes of the
  // register at byte entry_offsets[e] of the texts that entry_masks[e]
  // picks (0x80: none) put in. Pieces with fewer entries are padded with
  // entries that pick none.
  int piece_entries;
  std::uint16_t entry_offsets[short_line_bytes * 16];
  alignas(16) std::uint8_t entry_masks[short_line_bytes * 16][16];
  alignas(16) char constants[short_line_bytes * 16];
  std::uint32_t line_multipliers[16];  // from the first line's start state to line r's
  std::uint32_t line_increments[16];
  std::uint32_t sixteen_multiplier;  // sixteen lines on
  std::uint32_t sixteen_increment;
};

// Plans lines `line_length` bytes long, laid as `line`, whose changing
// columns are `columns` (not overlapping), their draws one record_jump
// apart per line. False where the lines are too long or the texts too many.
bool plan_short_lines(const short_line_column* columns, int column_count, const char* line, int line_length,
                      random_jump record_jump, short_line_plan* plan);

#endif  // RECGEN_GENERATION_KERNELS_SHORT_LINES_H_
