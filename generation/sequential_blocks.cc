// generation/sequential_blocks.cc: blocks of sequential records, changing only what varies.
#include "generation/sequential_blocks.h"

#include <algorithm>
#include <cstring>

#include "generation/fill_fields.h"
#include "generation/short_copy.h"

namespace {

// Writes n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), from `src` at
// `dst`, `dst + stride`, ... up to `end`, as two words kept in registers.
template <typename Word>
void stamp_two_words(char* dst, char* end, std::int64_t stride, const char* src, int n) {
  Word head;
  Word tail;
  std::memcpy(&head, src, sizeof head);
  std::memcpy(&tail, src + n - sizeof tail, sizeof tail);
  if (n == sizeof head) {
    for (; dst != end; dst += stride) std::memcpy(dst, &head, sizeof head);
  } else {
    for (; dst != end; dst += stride) {
      std::memcpy(dst, &head, sizeof head);
      std::memcpy(dst + n - sizeof tail, &tail, sizeof tail);
    }
  }
}

// Writes `n` bytes from `src` at `dst`, `dst + stride`, ... `count` times.
void stamp_column(char* dst, std::int64_t stride, std::int64_t count, const char* src, int n) {
  char* const end = dst + stride * count;
  if (n >= 8 && n <= 16) {
    stamp_two_words<std::uint64_t>(dst, end, stride, src, n);
  } else if (n >= 4 && n < 8) {
    stamp_two_words<std::uint32_t>(dst, end, stride, src, n);
  } else {
    char text[max_field_width];
    std::memcpy(text, src, static_cast<std::size_t>(n));
    for (; dst != end; dst += stride) copy_short(dst, text, n);
  }
}

// Lays records [first, first + count) into the block from scratch.
void build_block(const record_layout& layout, const record_buffer& buffer, std::int64_t first, std::int64_t count,
                 number_text* number) {
  set_number_text(number, first);
  for (std::int64_t slot = 0; slot < count; ++slot) {
    fill_fields(line_of(buffer, slot), layout, first + slot, *number);
    step_number_text(number);
  }
}

// True when every column of a number field shows the same decimal place in
// all records from `first` to `last`: when they have the same count of
// digits, or every number field is at least as wide as the longest number.
bool keeps_its_places(const record_layout& layout, std::int64_t first, std::int64_t last) {
  const int digits = digit_count(last);
  return digit_count(first) == digits || layout.narrowest_number >= digits;
}

// Turns a block that holds records [first - capacity, ...) into one that
// holds records [first, first + count). Requires: keeps_its_places for the
// records of both blocks.
void advance_block(const record_layout& layout, const record_buffer& buffer, std::int64_t first, std::int64_t count,
                   number_text* number) {
  const int digits = digit_count(first);
  const std::int64_t end = first + count;
  for (std::int64_t run = first; run < end;) {
    // Records [run, run_end) agree in every place from repeating_places up.
    const std::int64_t run_end = std::min(end, (run / buffer.repeat_span + 1) * buffer.repeat_span);
    set_number_text(number, run);
    for (const visible_field& field : layout.fields) {
      switch (field.kind) {
        case field_kind::letters:
          continue;  // the same letter as in the block before
        case field_kind::number:
          break;
      }
      // Field positions [0, high) show places at or above repeating_places.
      const int high = std::clamp(std::max(field.width, digits) - buffer.repeating_places, 0, field.width);
      const char* text = text_for_width(*number, field.width);
      for (int s = field.first_segment; s < field.first_segment + field.segment_count; ++s) {
        const text_segment& segment = layout.segments[static_cast<std::size_t>(s)];
        const int length = std::clamp(high - segment.text_offset, 0, segment.length);
        if (length == 0) continue;
        stamp_column(line_of(buffer, run - first) + segment.record_offset, buffer.line_length, run_end - run,
                     text + segment.text_offset, length);
      }
    }
    run = run_end;
  }
}

}  // namespace

void lay_sequential_block(const record_layout& layout, const record_buffer& buffer, std::int64_t first,
                          std::int64_t count, bool is_first_block, number_text* number) {
  if (is_first_block || !keeps_its_places(layout, first - buffer.capacity, first + count - 1)) {
    build_block(layout, buffer, first, count, number);
  } else {
    advance_block(layout, buffer, first, count, number);
  }
}
