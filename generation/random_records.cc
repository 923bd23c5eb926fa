// generation/random_records.cc: filling blocks of random records, one column run at a time.
#include "generation/random_records.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "generation/letter_table.h"
#include "generation/number_text.h"

namespace {

constexpr int draw_digits = 5;                               // draws are below 32768
constexpr std::int64_t tile_bytes = std::int64_t{8} * 1024;  // record_building_bench: 4% faster than 16 KiB

// First field position whose character can change from draw to draw.
int first_varying_position(int width) { return std::max(0, width - draw_digits); }

void fill_draw_texts(draw_text_table* table) {
  for (std::uint32_t draw = 0; draw < 32768; ++draw) {
    std::uint64_t text = std::uint64_t{static_cast<std::uint8_t>(digit_count(draw))} << 56;
    std::uint32_t rest = draw;
    for (int place = draw_digits - 1; place >= 0; --place, rest /= 10) {
      text |= std::uint64_t{'0' + rest % 10} << (8 * place);
    }
    table->texts[draw] = text;
    table->letters[draw] = static_cast<std::uint8_t>(draw % letter_count);
  }
}

// Sixteen copies of each letter, to fill letter columns sixteen at a time.
constexpr auto letter_rows = [] {
  std::array<std::array<char, 16>, letter_count> rows{};
  for (int letter = 0; letter < letter_count; ++letter)
    rows[static_cast<std::size_t>(letter)].fill(letter_table[letter]);
  return rows;
}();

// Calls each(store) with the way of storing a run of n bytes, 0 < n, from
// a 16-byte repeating row: store(dst, row). `each` holds the loop over the
// lines, so the choice is made once per run of columns, not once per line.
template <typename Each>
void with_run_store(int n, Each each) {
  if (n > 32) {
    each([n](char* dst, const char* row) {
      for (int i = 0; i < n - 16; i += 16) std::memcpy(dst + i, row, 16);
      std::memcpy(dst + n - 16, row, 16);
    });
  } else if (n > 16) {
    each([n](char* dst, const char* row) {
      std::memcpy(dst, row, 16);
      std::memcpy(dst + n - 16, row, 16);
    });
  } else if (n >= 8) {
    each([n](char* dst, const char* row) {
      std::memcpy(dst, row, 8);
      std::memcpy(dst + n - 8, row, 8);
    });
  } else if (n >= 4) {
    each([n](char* dst, const char* row) {
      std::memcpy(dst, row, 4);
      std::memcpy(dst + n - 4, row, 4);
    });
  } else {
    each([n](char* dst, const char* row) {
      dst[0] = row[0];
      dst[n / 2] = row[0];
      dst[n - 1] = row[0];
    });
  }
}

// The lowest bytes of `bytes` as a word that lies in memory lowest byte
// first, whatever the machine's byte order.
template <typename Word>
Word in_memory_order(std::uint64_t bytes) {
  const auto word = static_cast<Word>(bytes);
  if constexpr (std::endian::native == std::endian::little) return word;
  if constexpr (sizeof(Word) == 4) return __builtin_bswap32(word);
  return __builtin_bswap16(word);
}

// Stores the n lowest bytes of `bytes`, lowest first. Requires: 0 < n <= 5.
void store_low_bytes(char* dst, std::uint64_t bytes, int n) {
  if (n >= 4) {
    const auto low = in_memory_order<std::uint32_t>(bytes);
    std::memcpy(dst, &low, 4);
    if (n == 5) dst[4] = static_cast<char>(bytes >> 32);
  } else {
    const auto low = in_memory_order<std::uint16_t>(bytes);
    if (n >= 2) std::memcpy(dst, &low, 2);
    if (n != 2) dst[n - 1] = static_cast<char>(bytes >> (8 * (n - 1)));
  }
}

// The ops of one field's segments, appended at plan->ops[*used...).
void add_field_ops(const record_layout& layout, const visible_field& field, random_jump jump, random_plan* plan,
                   std::size_t* used) {
  for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
    const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
    random_op op{jump, segment.record_offset, segment.length, random_op_kind::letters, 0, 0, 0};
    switch (field.kind) {
      case field_kind::letters:
        break;
      case field_kind::number:
        if (field.width >= draw_digits) {
          // Positions before `from` hold zeros that never change.
          const int from = std::max(segment.text_offset, first_varying_position(field.width));
          op.kind = random_op_kind::wide_digits;
          op.record_offset += from - segment.text_offset;
          op.length = segment.text_offset + segment.length - from;
          op.text_index = static_cast<std::int8_t>(from - (field.width - draw_digits));
        } else {
          op.kind = random_op_kind::narrow_digits;
          op.text_offset = static_cast<std::int8_t>(segment.text_offset);
          op.width = static_cast<std::int8_t>(field.width);
        }
        break;
    }
    if (op.length > 0) plan->ops[(*used)++] = op;
  }
}

// Each loop fills one run of columns in every line; what varies per line is
// only the state it starts from. The op is copied into locals first: the
// stores through char* could alias it, and would make the compiler reload it.
void fill_letters(random_op op, const draw_text_table& tables, char* lines, int line_length, std::int64_t count,
                  const std::uint32_t* states) {
  const std::uint8_t* letters = tables.letters;
  with_run_store(op.length, [&](auto store) {
    char* line = lines + op.record_offset;
    for (std::int64_t r = 0; r < count; ++r, line += line_length) {
      store(line, letter_rows[letters[draw_of(apply_jump(op.jump, states[r]))]].data());
    }
  });
}

void fill_wide_digits(random_op op, const draw_text_table& tables, char* lines, int line_length, std::int64_t count,
                      const std::uint32_t* states) {
  const std::uint64_t* texts = tables.texts;
  char* line = lines + op.record_offset;
  const int shift = 8 * op.text_index;
  for (std::int64_t r = 0; r < count; ++r, line += line_length) {
    store_low_bytes(line, texts[draw_of(apply_jump(op.jump, states[r]))] >> shift, op.length);
  }
}

void fill_narrow_digits(random_op op, const draw_text_table& tables, char* lines, int line_length, std::int64_t count,
                        const std::uint32_t* states) {
  const std::uint64_t* texts = tables.texts;
  char* line = lines + op.record_offset;
  for (std::int64_t r = 0; r < count; ++r, line += line_length) {
    const std::uint64_t text = texts[draw_of(apply_jump(op.jump, states[r]))];
    // The field shows the draw with leading zeros to its width, or the
    // draw's leading digits when it has more digits than the width.
    const int shown = std::max<int>(op.width, static_cast<int>(text >> 56));
    const int index = draw_digits - shown + op.text_offset;
    store_low_bytes(line, text >> (8 * index), op.length);
  }
}

}  // namespace

bool make_random_plan(const record_layout& layout, random_plan* plan) {
  if (!allocate(&plan->ops, layout.segments.size) || !allocate(&plan->tables, 1)) return false;
  fill_draw_texts(plan->tables.items);
  // Each listed field takes one draw per record, in list order, whether it
  // shows or not.
  random_jump jump;
  int position = -1;
  std::size_t used = 0;
  for (const visible_field& field : layout.fields) {
    for (; position < field.list_position; ++position) jump = extend_jump(jump);
    add_field_ops(layout, field, jump, plan, &used);
  }
  plan->ops.size = used;
  for (; position < layout.listed_fields - 1; ++position) jump = extend_jump(jump);
  plan->record_jump = jump;
  plan->chain_jump = compose_jumps(jump, compose_jumps(jump, compose_jumps(jump, jump)));
  return true;
}

void lay_random_constants(char* record, const record_layout& layout) {
  for (const visible_field& field : layout.fields) {
    switch (field.kind) {
      case field_kind::letters:
        continue;
      case field_kind::number:
        break;
    }
    const int varying = first_varying_position(field.width);
    for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
      const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
      const int zeros = std::clamp(varying - segment.text_offset, 0, segment.length);
      std::memset(record + segment.record_offset, '0', static_cast<std::size_t>(zeros));
    }
  }
}

void fill_random_block(const random_plan& plan, char* lines, int line_length, std::int64_t count, std::uint32_t* states,
                       random_source* source) {
  // Four chains of states side by side, each four records apart, so that
  // the multiplications overlap instead of waiting on each other.
  constexpr std::int64_t chains = 4;
  std::uint32_t state = source->state;
  for (std::int64_t r = 0; r < std::min(count, chains); ++r) {
    states[r] = state;
    state = apply_jump(plan.record_jump, state);
  }
  const random_jump chain_jump = plan.chain_jump;
  for (std::int64_t r = chains; r < count; ++r) states[r] = apply_jump(chain_jump, states[r - chains]);
  source->state = count <= chains ? state : apply_jump(plan.record_jump, states[count - 1]);
  // A tile of lines at a time, so that every run of columns finds the tile
  // still in the first-level cache.
  const std::int64_t tile = std::max<std::int64_t>(1, tile_bytes / line_length);
  const draw_text_table& tables = plan.tables[0];
  for (std::int64_t first = 0; first < count; first += tile) {
    char* tile_lines = lines + first * line_length;
    const std::int64_t tile_count = std::min(tile, count - first);
    for (const random_op& op : plan.ops) {
      switch (op.kind) {
        case random_op_kind::letters:
          fill_letters(op, tables, tile_lines, line_length, tile_count, states + first);
          break;
        case random_op_kind::wide_digits:
          fill_wide_digits(op, tables, tile_lines, line_length, tile_count, states + first);
          break;
        case random_op_kind::narrow_digits:
          fill_narrow_digits(op, tables, tile_lines, line_length, tile_count, states + first);
          break;
      }
    }
  }
}
