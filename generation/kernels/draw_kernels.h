// generation/kernels/draw_kernels.h: the draw kernels, what each can do, and the operations random mode asks of them.
#ifndef RECGEN_GENERATION_KERNELS_DRAW_KERNELS_H_
#define RECGEN_GENERATION_KERNELS_DRAW_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "generation/kernels/short_lines.h"
#include "generation/random_source.h"

// The ways of computing random mode's draws and texts. Every kernel gives
// the same bytes; a build holds the kernels RECGEN_KERNELS lists, and the
// portable one always. A new kernel takes a file of its own (the
// operations of kernel_operations.h, in its namespace there; a new width
// of the vector kernel is a shim and a file that builds vector_kernel.h
// over it), its entry here and in built_kernels, a case in dispatch.cc's
// with_kernel and can_run, and its lines in CMakeLists.txt; the kernel
// test then runs it.
enum class draw_kernel : std::uint8_t {
  portable,  // plain code, on every machine
  vec128,    // 128-bit vectors: x86-64 with SSSE3 and SSE4.1, aarch64
  avx2,      // 256-bit vectors: x86-64 with AVX2
};

// The kernels this build holds, fastest first: a run takes the first of
// them that the processor runs.
extern const draw_kernel built_kernels[];
extern const std::size_t built_kernel_count;

const char* kernel_name(draw_kernel kernel);

// True when this build holds `kernel` and this processor runs it. Checks
// the processor each time it is called.
bool can_run(draw_kernel kernel);

// The kernel whose functions the operations below send `kernel`'s work
// to: `kernel` itself, where this build holds it.
draw_kernel kernel_reached(draw_kernel kernel);

// `requested` where given, else the fastest kernel that can run.
// Requires: can_run(*requested).
draw_kernel choose_kernel(std::optional<draw_kernel> requested);

// What a kernel does better than one run of columns at a time, for the
// planner to use where it pays; every kernel can do every operation.
struct kernel_abilities {
  bool pairs;              // row pairs cost less than their two row groups
  bool short_lines;        // short lines built whole cost less than their runs of columns
  bool overlapping_tails;  // the rest of a run of lanes as one more group, over the one before it
};

kernel_abilities abilities_of(draw_kernel kernel);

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
// letter fields and number fields in turn: vector kernels compute the
// sixteen letters and the sixteen numbers a vector each and interleave
// them as they store them. Pairs may overlap, in lanes that take the same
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

// Tables of every draw's text, laid out once per run from draw_text.h, that
// the portable kernel reads.
struct draw_tables {
  const std::uint64_t* five_digits;  // the five digits, first in the lowest byte
  const std::uint8_t* letters;       // letter_index_of
  // narrow_texts[narrow_table_of(width, from) * draw_count + draw]: the up
  // to four characters a number field `width` (1 to 4) wide shows from
  // position `from` on, in memory order. Only the tables a plan uses are laid.
  const std::uint32_t* narrow_texts;
};

constexpr int narrow_widths = 4;  // narrow number fields are 1 to 4 wide
constexpr int narrow_table_count = narrow_widths * (narrow_widths + 1) / 2;
constexpr int narrow_table_of(int width, int from) { return (width - 1) * width / 2 + from; }

// Lay the tables, draw_count entries each, from draw_text.h.
void lay_five_digit_texts(std::uint64_t* texts);
void lay_letter_indexes(std::uint8_t* letters);
void lay_narrow_texts(int width, int from, std::uint32_t* texts);

// What a run of columns shows of its draw.
enum class run_text : std::uint8_t {
  letters,        // the draw's letter, in every column
  narrow_digits,  // `length` characters of a number field `width` (1 to 4) wide, from `text_offset`
  five_digits,    // `length` (at most 5) of the five digits from `text_index`; length zeros_and_digits:
                  // three zeros and the five digits, one word
};

// One run of columns, whose draw comes from a line's start state through
// multiplier and increment.
struct column_run {
  std::uint32_t multiplier;
  std::uint32_t increment;
  std::int32_t record_offset;
  std::int32_t length;
  run_text text;
  std::int8_t text_index;   // five_digits
  std::int8_t text_offset;  // narrow_digits
  std::int8_t width;        // narrow_digits
};

// Every operation below requires can_run(kernel). The fills fill `count`
// lines of `line_length` bytes from `lines`, line r from start state
// states[r], and touch no other byte of them.

// Lays the start states of `count` lines in states[0, count), the first
// `first`, and returns the state of the line after them. line_jumps[r]
// takes a line's state to that of the line r on, for r in [0, 8].
std::uint32_t lay_line_states(draw_kernel kernel, std::uint32_t first, const random_jump* line_jumps,
                              std::int64_t count, std::uint32_t* states);

void fill_column(draw_kernel kernel, const column_run& run, const draw_tables& tables, char* lines, int line_length,
                 std::int64_t count, const std::uint32_t* states);

// Groups of one length stand together.
void fill_row_groups(draw_kernel kernel, const row_group* groups, std::size_t group_count, const draw_tables& tables,
                     char* lines, int line_length, std::int64_t count, const std::uint32_t* states);

void fill_row_pairs(draw_kernel kernel, const row_pair* pairs, std::size_t pair_count, const draw_tables& tables,
                    char* lines, int line_length, std::int64_t count, const std::uint32_t* states);

// Fills `count` lines from `lines` as planned, the first from start state
// *state, and leaves there the state of the line after them.
void fill_short_lines(draw_kernel kernel, const short_line_plan& plan, char* lines, std::int64_t count,
                      std::uint32_t* state);

#endif  // RECGEN_GENERATION_KERNELS_DRAW_KERNELS_H_
