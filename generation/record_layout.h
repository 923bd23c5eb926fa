// generation/record_layout.h: which field shows at each column of a record.
#ifndef RECGEN_GENERATION_RECORD_LAYOUT_H_
#define RECGEN_GENERATION_RECORD_LAYOUT_H_

#include <cstddef>
#include <vector>

#include "command_line/run_settings.h"
#include "generation/random_source.h"

// Without fields, a record shows its number in this many leading columns.
constexpr int plain_number_width = 9;

// A run of columns that one field shows: `length` characters at
// `record_offset`, taken from the field's text from `text_offset` on.
struct text_segment {
  int record_offset;
  int length;
  int text_offset;
};

// A field that shows in at least one column. Fields alternate by their place
// in the list: even places hold letters, odd places numbers.
struct visible_field {
  int width;
  bool is_letter;
  int first_segment;  // its segments are segments[first_segment, +segment_count)
  int segment_count;
  random_jump draw_jump;  // from a record's start state to this field's draw
};

// The record as the fields lay it out, with later fields over earlier ones.
// Without fields the record shows the nine-digit number at its front, which
// is laid out as one number field nine wide, cut to the record length.
struct record_layout {
  int record_length;
  bool is_plain;
  std::vector<visible_field> fields;
  std::vector<text_segment> segments;
  random_jump record_jump;  // one draw per field per record
  int narrowest_number;     // width of the narrowest number field that shows; none: a huge value
};

// Throws std::bad_alloc when memory runs out.
record_layout make_record_layout(const run_settings& settings);

inline bool has_letters(const record_layout& layout) {
  for (const visible_field& field : layout.fields) {
    if (field.is_letter) return true;
  }
  return false;
}

#endif  // RECGEN_GENERATION_RECORD_LAYOUT_H_
