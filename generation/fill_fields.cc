// generation/fill_fields.cc: laying out one record.
#include "generation/fill_fields.h"

#include <algorithm>
#include <array>

namespace {

constexpr int draw_digits = 5;  // draws are below 32768

// A draw with leading zeros to five digits, and its count of digits.
struct draw_text {
  char digits[draw_digits];
  std::uint8_t count;
};

const std::array<draw_text, 32768>& draw_texts() {
  static const auto table = [] {
    std::array<draw_text, 32768> texts{};
    for (int draw = 0; draw < 32768; ++draw) {
      draw_text& text = texts[static_cast<std::size_t>(draw)];
      int value = draw;
      for (int i = draw_digits - 1; i >= 0; --i, value /= 10) text.digits[i] = static_cast<char>('0' + value % 10);
      text.count = static_cast<std::uint8_t>(digit_count(draw));
    }
    return texts;
  }();
  return table;
}

// First field position whose character can change from draw to draw.
int first_varying_position(int width) { return std::max(0, width - draw_digits); }

void fill_letters(char* record, const record_layout& layout, const visible_field& field, char letter) {
  for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
    const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
    std::memset(record + segment.record_offset, letter, static_cast<std::size_t>(segment.length));
  }
}

}  // namespace

void fill_fields(char* record, const record_layout& layout, std::int64_t record_number,
                 const decimal_number& number) {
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

void lay_random_constants(char* record, const record_layout& layout) {
  for (const visible_field& field : layout.fields) {
    if (field.is_letter) continue;
    const int varying = first_varying_position(field.width);
    for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
      const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
      const int zeros = std::clamp(varying - segment.text_offset, 0, segment.length);
      std::memset(record + segment.record_offset, '0', static_cast<std::size_t>(zeros));
    }
  }
}

void fill_random_record(char* record, const record_layout& layout, random_source* source) {
  const std::array<draw_text, 32768>& texts = draw_texts();
  const std::uint32_t start = source->state;
  for (const visible_field& field : layout.fields) {
    const int draw = draw_of(apply_jump(field.draw_jump, start));
    if (field.is_letter) {
      fill_letters(record, layout, field, letter_table[draw % letter_count]);
      continue;
    }
    const draw_text& text = texts[static_cast<std::size_t>(draw)];
    // Field position p shows text.digits[p + shift]; positions before
    // `varying` show leading zeros that lay_random_constants laid.
    const int shift = draw_digits - std::max<int>(field.width, text.count);
    const int varying = first_varying_position(field.width);
    for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
      const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
      const int from = std::max(segment.text_offset, varying);
      const int length = segment.text_offset + segment.length - from;
      if (length <= 0) continue;
      copy_short(record + segment.record_offset + (from - segment.text_offset), text.digits + (from + shift), length);
    }
  }
  source->state = apply_jump(layout.record_jump, start);
}
