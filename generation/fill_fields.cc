// generation/fill_fields.cc: laying out one record.
#include "generation/fill_fields.h"

#include <cstring>

namespace {

void fill_letters(char* record, const record_layout& layout, const visible_field& field, char letter) {
  for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
    const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
    std::memset(record + segment.record_offset, letter, static_cast<std::size_t>(segment.length));
  }
}

}  // namespace

void fill_fields(char* record, const record_layout& layout, std::int64_t record_number, const decimal_number& number) {
  const char letter = letter_table[record_number % letter_count];
  for (const visible_field& field : layout.fields) {
    if (field.is_letter) {
      fill_letters(record, layout, field, letter);
      continue;
    }
    const char* text = text_for_width(number, field.width);
    for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
      const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
      copy_short(record + segment.record_offset, text + segment.text_offset, segment.length);
    }
  }
}
