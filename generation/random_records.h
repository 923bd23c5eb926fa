// generation/random_records.h: the plan of a random record's changing columns, and blocks filled by it.
#ifndef RECGEN_GENERATION_RANDOM_RECORDS_H_
#define RECGEN_GENERATION_RANDOM_RECORDS_H_

#include <cstdint>

#include "generation/draw_text.h"
#include "generation/heap_array.h"
#include "generation/kernels/draw_kernels.h"
#include "generation/random_source.h"
#include "generation/record_layout.h"

enum class random_op_kind : std::uint8_t {
  letters,        // a letter field's columns: letter_table[draw mod 26]
  wide_digits,    // columns of a number field at least five wide: fixed places of the draw
  narrow_digits,  // columns of a narrower field: which places show depends on the draw's digits
};

// One run of columns that a draw fills in every record.
struct random_op {
  random_jump jump;  // from a record's start state to the state of this field's draw
  std::int32_t record_offset;
  std::int32_t length;
  random_op_kind kind;
  std::int8_t text_index;    // wide: the five-digit text's index of the first column (-3: zeros_and_digits)
  std::int8_t text_offset;   // narrow: the first column's position in the field
  std::int8_t width;         // narrow: the field's width
  std::int8_t narrow_table;  // narrow: which of random_plan::narrow_texts the op reads
  std::int8_t zeros_before;  // wide: how many of the field's zeros show just before the op, at most 3
};

// Each draw's text: its five digits with leading zeros, first digit in the
// lowest byte, and its letter index. One load per number field and record
// on the portable kernel; computing the digits instead cost a third more
// instructions per record (callgrind, fielded -r layout).
struct draw_text_table {
  std::uint64_t texts[draw_count];
  std::uint8_t letters[draw_count];
};

// The columns of a random record that change from record to record, and
// the draw each of them takes. The runs do not overlap (groups and pairs
// may, in lanes that take the same draws), so they may be filled in any
// order. Runs of narrow fields side by side form row groups
// (and, letters and numbers in turn, pairs of them), filled a group at a
// time over a tile of lines; the other runs are kept in column order, in
// windows of nearby columns, and filled a tile of lines by a window at a time.
struct random_plan {
  heap_array<row_group> groups;           // those one column wide first
  heap_array<row_pair> pairs;             // where the kernel's abilities say they pay
  heap_array<random_op> ops;              // the runs no group holds, in column order
  heap_array<std::uint32_t> window_ends;  // ops [window_ends[w - 1], window_ends[w]) form window w
  heap_array<draw_text_table> tables;     // one
  // For each narrow field width and first position that an op, a group or
  // a pair shows, the up to four characters it stores for each draw, in
  // memory order (draw_tables::narrow_texts).
  heap_array<std::uint32_t> narrow_texts;
  std::int64_t tile_lines = 1;
  heap_array<std::uint32_t> states;  // scratch: the start states of one tile's lines (tile_lines)
  random_jump record_jump;           // one draw per listed field per record
  random_jump line_jumps[9];         // [r]: r records on
  draw_kernel kernel = draw_kernel::portable;
  // Where the kernel builds short lines whole, the whole plan of the lines:
  // then the rest of the plan is left empty.
  heap_array<short_line_plan> short_lines;
};

// False when no memory can be had. Requires: can_run(kernel).
bool make_random_plan(const record_layout& layout, draw_kernel kernel, random_plan* plan);

// Lays the characters that random mode never changes in a record: the
// leading zeros of number fields wider than five digits.
void lay_random_constants(char* record, const record_layout& layout);

// Fills `count` lines of `line_length` bytes, prepared by
// lay_random_constants, with the next `count` records of the sequence.
// `states`: scratch of plan.tile_lines words (plan.states, or one of its
// own for each thread that fills blocks by the plan at the same time).
void fill_random_block(const random_plan& plan, char* lines, int line_length, std::int64_t count, random_source* source,
                       std::uint32_t* states);

#endif  // RECGEN_GENERATION_RANDOM_RECORDS_H_
