// generation/record_layout.h: which field shows at each column of a record.
#ifndef RECGEN_GENERATION_RECORD_LAYOUT_H_
#define RECGEN_GENERATION_RECORD_LAYOUT_H_

#include <cstdint>

#include "command_line/run_settings.h"
#include "generation/heap_array.h"

// Without fields, a record shows its number in this many leading columns.
constexpr int plain_number_width = 9;

// What a field shows. Fields take turns by their place in the list: even
// places letters, odd places numbers. Every use is a switch without a
// default, so that the compiler names each place a new kind must reach.
enum class field_kind : std::uint8_t {
  letters,  // one letter across the width
  number,   // a number with leading zeros to the width, its leading digits when longer
};

// A run of columns that one field shows: `length` characters at
// `record_offset`, taken from the field's text from `text_offset` on.
struct text_segment {
  int record_offset;
  int length;
  int text_offset;
};

// A field that shows in at least one column.
struct visible_field {
  int width;
  field_kind kind;
  int list_position;  // 0-based place in the field list
  int first_segment;  // its segments are segments[first_segment, +segment_count)
  int segment_count;
};

// A segment of a number field, with the field's width.
struct number_segment {
  text_segment segment;
  int width;
};

// The number segments [first, end) of fields `width` wide; `is_whole` when
// each of them shows its whole field.
struct number_width_run {
  int width;
  int first;
  int end;
  bool is_whole;
};

// The record as the fields lay it out, with later fields over earlier ones.
// Without fields the record shows the nine-digit number at its front, which
// is laid out as one number field nine wide, cut to the record length.
struct record_layout {
  int record_length = 0;
  int listed_fields = 0;             // in the list, zero-width and hidden ones too; 1 without fields
  heap_array<visible_field> fields;  // in list order
  heap_array<text_segment> segments;
  heap_array<number_segment> number_segments;      // every number field's segments, widest field first
  heap_array<number_width_run> number_width_runs;  // of number_segments, widest first
  int narrowest_number = 0;                        // width of the narrowest number field that shows; none: a huge value
};

// False when no memory can be had.
bool make_record_layout(const run_settings& settings, record_layout* layout);

bool has_letters(const record_layout& layout);

#endif  // RECGEN_GENERATION_RECORD_LAYOUT_H_
