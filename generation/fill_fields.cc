// generation/fill_fields.cc: laying out one sequential record from scratch.
#include "generation/fill_fields.h"

#include <cstring>

#include "generation/letter_table.h"
#include "generation/short_copy.h"

// Lays one sequential record by walking each field's segments, the same letter filling its letter
// fields and slices of one number text its number fields.
void fill_fields(char* record, const record_layout& layout, std::int64_t record_number, const number_text& number) {
  // The remainder is an index only for record numbers of zero or more.
  const char letter = letter_table[record_number % letter_count];
  for (const visible_field& field : layout.fields) {
    const text_segment* segments = layout.segments.begin() + field.first_segment;
    for (int s = 0; s < field.segment_count; ++s) {
      const text_segment& segment = segments[s];
      switch (field.kind) {
        case field_kind::letters:
          if (segment.length == 1) {
            record[segment.record_offset] = letter;
          } else {
            std::memset(record + segment.record_offset, letter, static_cast<std::size_t>(segment.length));
          }
          break;
        case field_kind::number:
          // text_offset skips the characters that belong to the field's other segments, so a split
          // number still reads as one.
          copy_short(record + segment.record_offset, text_for_width(number, field.width) + segment.text_offset,
                     segment.length);
          break;
      }
    }
  }
}
