// generation/random_records.cc: filling blocks of random records, one column run at a time.
#include "generation/random_records.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "generation/fill_fields.h"

namespace {

constexpr int draw_digits = 5;  // draws are below 32768
constexpr std::int64_t tile_bytes = 16 * 1024;

// First field position whose character can change from draw to draw.
int first_varying_position(int width) { return std::max(0, width - draw_digits); }

// "00" to "99", the first digit in the lower byte.
constexpr auto digit_pairs = [] {
  std::array<std::uint16_t, 100> pairs{};
  for (int i = 0; i < 100; ++i) pairs[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
  return pairs;
}();

// The draw with leading zeros to five digits, first digit in the lowest byte.
// Requires: draw < 32768 (the divisions by 100 are exact in that range).
std::uint64_t digits_of_draw(std::uint32_t draw) {
  const std::uint32_t hundreds = (draw * 5243) >> 19;
  const std::uint32_t low = draw - hundreds * 100;
  const std::uint32_t first = (hundreds * 41) >> 12;
  const std::uint32_t middle = hundreds - first * 100;
  return ('0' + first) | std::uint64_t{digit_pairs[middle]} << 8 | std::uint64_t{digit_pairs[low]} << 24;
}

// Sixteen copies of each letter, to fill letter columns sixteen at a time.
constexpr auto letter_rows = [] {
  std::array<std::array<char, 16>, letter_count> rows{};
  for (int letter = 0; letter < letter_count; ++letter) rows[static_cast<std::size_t>(letter)].fill(letter_table[letter]);
  return rows;
}();

// Copies n bytes of the repeating `row` to dst. Requires: 0 < n.
void fill_from_row(char* dst, const char* row, int n) {
  if (n >= 16) {
    for (int i = 0; i + 16 < n; i += 16) std::memcpy(dst + i, row, 16);
    std::memcpy(dst + n - 16, row, 16);
  } else if (n >= 8) {
    std::memcpy(dst, row, 8);
    std::memcpy(dst + n - 8, row, 8);
  } else if (n >= 4) {
    std::memcpy(dst, row, 4);
    std::memcpy(dst + n - 4, row, 4);
  } else {
    dst[0] = row[0];
    dst[n / 2] = row[0];
    dst[n - 1] = row[0];
  }
}

int digit_count_of_draw(std::uint32_t draw) {
  return 1 + (draw >= 10) + (draw >= 100) + (draw >= 1000) + (draw >= 10000);
}

// Stores the n lowest bytes of `bytes`, lowest first. Requires: 0 < n <= 5.
void store_low_bytes(char* dst, std::uint64_t bytes, int n) {
  if (n >= 4) {
    const auto low = static_cast<std::uint32_t>(bytes);
    std::memcpy(dst, &low, 4);
    if (n == 5) dst[4] = static_cast<char>(bytes >> 32);
  } else {
    const auto low = static_cast<std::uint16_t>(bytes);
    if (n >= 2) std::memcpy(dst, &low, 2);
    if (n != 2) dst[n - 1] = static_cast<char>(bytes >> (8 * (n - 1)));
  }
}

void add_field_ops(const record_layout& layout, const visible_field& field, random_plan* plan) {
  for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
    const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
    random_op op{field.draw_jump, segment.record_offset, segment.length, random_op_kind::letters, 0, 0, 0};
    if (!field.is_letter && field.width >= draw_digits) {
      // Positions before `from` hold zeros that never change.
      const int from = std::max(segment.text_offset, first_varying_position(field.width));
      op.kind = random_op_kind::wide_digits;
      op.record_offset += from - segment.text_offset;
      op.length = segment.text_offset + segment.length - from;
      op.text_index = static_cast<std::int8_t>(from - (field.width - draw_digits));
    } else if (!field.is_letter) {
      op.kind = random_op_kind::narrow_digits;
      op.text_offset = static_cast<std::int8_t>(segment.text_offset);
      op.width = static_cast<std::int8_t>(field.width);
    }
    if (op.length > 0) plan->ops.push_back(op);
  }
}

// Each loop fills one run of columns in every line; what varies per line is
// only the state it starts from. The op is copied into locals first: the
// stores through char* could alias it, and would make the compiler reload it.
void fill_letters(random_op op, char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  char* line = lines + op.record_offset;
  for (std::int64_t r = 0; r < count; ++r, line += line_length) {
    const auto draw = static_cast<std::uint32_t>(draw_of(apply_jump(op.jump, states[r])));
    fill_from_row(line, letter_rows[draw % letter_count].data(), op.length);
  }
}

void fill_wide_digits(random_op op, char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  char* line = lines + op.record_offset;
  const int shift = 8 * op.text_index;
  for (std::int64_t r = 0; r < count; ++r, line += line_length) {
    const auto draw = static_cast<std::uint32_t>(draw_of(apply_jump(op.jump, states[r])));
    store_low_bytes(line, digits_of_draw(draw) >> shift, op.length);
  }
}

void fill_narrow_digits(random_op op, char* lines, int line_length, std::int64_t count,
                        const std::uint32_t* states) {
  char* line = lines + op.record_offset;
  for (std::int64_t r = 0; r < count; ++r, line += line_length) {
    const auto draw = static_cast<std::uint32_t>(draw_of(apply_jump(op.jump, states[r])));
    // The field shows the draw with leading zeros to its width, or the
    // draw's leading digits when it has more digits than the width.
    const int shown = std::max<int>(op.width, digit_count_of_draw(draw));
    const int index = draw_digits - shown + op.text_offset;
    store_low_bytes(line, digits_of_draw(draw) >> (8 * index), op.length);
  }
}

}  // namespace

random_plan make_random_plan(const record_layout& layout) {
  random_plan plan;
  plan.record_jump = layout.record_jump;
  for (const visible_field& field : layout.fields) add_field_ops(layout, field, &plan);
  return plan;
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

void fill_random_block(const random_plan& plan, char* lines, int line_length, std::int64_t count,
                       std::uint32_t* states, random_source* source) {
  std::uint32_t state = source->state;
  for (std::int64_t r = 0; r < count; ++r) {
    states[r] = state;
    state = apply_jump(plan.record_jump, state);
  }
  source->state = state;
  // A tile of lines at a time, so that every run of columns finds the tile
  // still in the first-level cache.
  const std::int64_t tile = std::max<std::int64_t>(1, tile_bytes / line_length);
  for (std::int64_t first = 0; first < count; first += tile) {
    char* tile_lines = lines + first * line_length;
    const std::int64_t tile_count = std::min(tile, count - first);
    for (const random_op& op : plan.ops) {
      switch (op.kind) {
        case random_op_kind::letters:
          fill_letters(op, tile_lines, line_length, tile_count, states + first);
          break;
        case random_op_kind::wide_digits:
          fill_wide_digits(op, tile_lines, line_length, tile_count, states + first);
          break;
        case random_op_kind::narrow_digits:
          fill_narrow_digits(op, tile_lines, line_length, tile_count, states + first);
          break;
      }
    }
  }
}
