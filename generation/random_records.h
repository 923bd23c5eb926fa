// generation/random_records.h: records filled from the fixed pseudo-random sequence.
#ifndef RECGEN_GENERATION_RANDOM_RECORDS_H_
#define RECGEN_GENERATION_RANDOM_RECORDS_H_

#include <cstdint>

#include "generation/heap_array.h"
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
  std::int8_t text_index;   // wide: the five-digit text's index of the first column
  std::int8_t text_offset;  // narrow: the first column's position in the field
  std::int8_t width;        // narrow: the field's width
};

// Each draw's text: its five digits with leading zeros, first digit in the
// lowest byte, and its count of significant digits in the highest byte;
// and each draw's letter index (draw mod 26). One load per number field and
// record; computing the digits instead cost a third more instructions per
// record (callgrind, fielded -r layout).
struct draw_text_table {
  std::uint64_t texts[32768];
  std::uint8_t letters[32768];
};

// The columns of a random record that change from record to record, and
// the draw each of them takes. The runs do not overlap, so they may be
// filled in any order.
struct random_plan {
  heap_array<random_op> ops;
  heap_array<draw_text_table> tables;  // one
  random_jump record_jump;             // one draw per listed field per record
  random_jump chain_jump;              // four records
};

// False when no memory can be had.
bool make_random_plan(const record_layout& layout, random_plan* plan);

// Lays the characters that random mode never changes in a record: the
// leading zeros of number fields wider than five digits.
void lay_random_constants(char* record, const record_layout& layout);

// Fills `count` lines of `line_length` bytes, prepared by
// lay_random_constants, with the next `count` records of the sequence.
// `states` has room for `count` states.
void fill_random_block(const random_plan& plan, char* lines, int line_length, std::int64_t count, std::uint32_t* states,
                       random_source* source);

#endif  // RECGEN_GENERATION_RANDOM_RECORDS_H_
