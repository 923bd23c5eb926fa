// generation/draw_kernels.h: filling runs of narrow random fields side by side, with a vector path where the
// processor has one.
#ifndef RECGEN_GENERATION_DRAW_KERNELS_H_
#define RECGEN_GENERATION_DRAW_KERNELS_H_

#include <cstddef>
#include <cstdint>

#include "generation/random_source.h"

// How random mode fills its row groups. Every kernel gives the same bytes.
enum class draw_kernel : std::uint8_t {
  fastest,   // the fastest kernel this processor runs, chosen when the run is prepared
  portable,  // plain code, on every machine
  avx2,      // 256-bit vectors: x86-64 processors that have AVX2
};

// True when this build and this processor can run `kernel`. Checks the
// processor each time it is called.
bool can_run(draw_kernel kernel);

// The kernel that `requested` stands for: itself where it can run, for
// `fastest` the fastest one that can, and else the portable one.
draw_kernel resolve_draw_kernel(draw_kernel requested);

constexpr int row_group_size = 16;

// Sixteen column runs side by side in a record, each `length` (1 or 2)
// columns: a letter field's columns, or the whole of a number field that
// wide. Lane j's draw comes from the record's start state through
// multipliers[j] and increments[j]. Groups may overlap, in lanes that
// take the same draws.
struct row_group {
  std::int32_t record_offset;  // of lane 0; lane j starts at record_offset + j * length
  std::int32_t length;
  std::uint32_t multipliers[row_group_size];
  std::uint32_t increments[row_group_size];
  std::uint16_t is_letters[row_group_size];  // 0xFFFF for a letter field's run, 0 for a number's
};

// Thirty-two column runs side by side, each `length` (1 or 2) columns,
// letter fields and number fields in turn: the vector path computes the
// sixteen letters and the sixteen numbers a vector each and interleaves
// them as it stores them. Pairs may overlap, in lanes that take the same
// draws.
constexpr int row_pair_size = 2 * row_group_size;

struct row_pair {
  std::int32_t record_offset;  // of lane 0
  std::int32_t length;
  bool letters_first;                                // lane 0 holds a letter field's run, lane 1 a number's, and so on
  std::uint32_t letter_multipliers[row_group_size];  // the letter lanes', in column order
  std::uint32_t letter_increments[row_group_size];
  std::uint32_t number_multipliers[row_group_size];  // the number lanes', in column order
  std::uint32_t number_increments[row_group_size];
};

// What the portable kernel reads: each draw's letter index, and the text of
// a number field one and two wide, in memory order.
struct row_group_texts {
  const std::uint8_t* letters;
  const std::uint32_t* one_wide;
  const std::uint32_t* two_wide;
};

// One run of columns, 1 or 2 wide, that a row group's lane could be: its
// draw comes from a line's start state through multiplier and increment.
struct column_run {
  std::uint32_t multiplier;
  std::uint32_t increment;
  std::int32_t record_offset;
  std::int32_t length;
  bool is_letters;
};

// Fills the run's columns in `count` lines of `line_length` bytes from
// `lines`, line r from start state states[r]. Requires: can_run(kernel).
void fill_column(draw_kernel kernel, const column_run& run, const row_group_texts& texts, char* lines, int line_length,
                 std::int64_t count, const std::uint32_t* states);

// A run of columns that the vector path may fill on its own: a letter run
// of any length, or `length` (at most 5) characters of a draw's five digits
// with leading zeros from `text_index` on, or (length zeros_and_digits)
// three zeros and the five digits.
struct wide_column_run {
  std::uint32_t multiplier;
  std::uint32_t increment;
  std::int32_t record_offset;
  std::int32_t length;
  std::int32_t text_index;  // digits only
  bool is_letters;
};

// Fills the run's columns like fill_column and returns true where `kernel`
// has a path of its own for it; returns false, filling nothing, where the
// caller's portable code is to fill it.
bool fill_wide_column(draw_kernel kernel, const wide_column_run& run, char* lines, int line_length, std::int64_t count,
                      const std::uint32_t* states);

// Fills the groups' columns in `count` lines of `line_length` bytes from
// `lines`, line r from start state states[r]. Requires: can_run(kernel).
void fill_row_groups(draw_kernel kernel, const row_group* groups, std::size_t group_count, const row_group_texts& texts,
                     char* lines, int line_length, std::int64_t count, const std::uint32_t* states);

// Fills the pairs' columns in `count` lines of `line_length` bytes from
// `lines`, line r from start state states[r]. Requires: can_run(avx2).
void fill_row_pairs(const row_pair* pairs, std::size_t pair_count, char* lines, int line_length, std::int64_t count,
                    const std::uint32_t* states);

// Random lines of at most short_line_bytes bytes, built sixteen at a time
// in vector registers and stored whole (AVX2). Cheaper than one store per
// run of columns and line, which dominates such lines.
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

// Fills `count` lines from `lines` as planned, the first from start state
// *state, and leaves there the state of the line after them. Requires:
// can_run(draw_kernel::avx2).
void fill_short_lines(const short_line_plan& plan, char* lines, std::int64_t count, std::uint32_t* state);

// Lays the start states of `count` lines in states[0, count), the first
// `first`, and returns the state of the line after them. line_jumps[r]
// takes a line's state to that of the line r on, for r in [0, 8].
// Requires: can_run(kernel).
std::uint32_t lay_line_states(draw_kernel kernel, std::uint32_t first, const random_jump* line_jumps,
                              std::int64_t count, std::uint32_t* states);

#endif  // RECGEN_GENERATION_DRAW_KERNELS_H_
