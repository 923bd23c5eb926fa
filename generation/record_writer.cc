// generation/record_writer.cc: building blocks of records, changing only what varies.
#include "generation/record_writer.h"

#include <algorithm>
#include <cstring>

#include "generation/fill_fields.h"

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
                 decimal_number* number) {
  set_decimal(number, first);
  for (std::int64_t slot = 0; slot < count; ++slot) {
    char* line = line_of(buffer, slot);
    if (layout.is_plain) {
      build_plain_record(line, layout.record_length, *number);
    } else {
      fill_fields(line, layout, first + slot, *number);
    }
    step_decimal(number);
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
                   decimal_number* number) {
  const int digits = digit_count(first);
  const std::int64_t end = first + count;
  for (std::int64_t run = first; run < end;) {
    // Records [run, run_end) agree in every place from repeating_places up.
    const std::int64_t run_end = std::min(end, (run / buffer.repeat_span + 1) * buffer.repeat_span);
    set_decimal(number, run);
    for (const visible_field& field : layout.fields) {
      if (field.is_letter) continue;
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

void start_record_writer(record_writer* writer, const record_layout& layout, const record_buffer& buffer,
                         const random_plan* plan, std::int64_t first, std::int64_t end) {
  writer->layout = &layout;
  writer->buffer = &buffer;
  writer->plan = plan;
  writer->first = first;
  writer->next = first;
  writer->end = end;
  writer->source = random_source{};
}

std::int64_t lay_next_block(record_writer* writer) {
  const record_layout& layout = *writer->layout;
  const record_buffer& buffer = *writer->buffer;
  const std::int64_t block = writer->next;
  const std::int64_t count = std::min(buffer.capacity, writer->end - block);
  if (count <= 0) return 0;
  if (writer->plan != nullptr) {
    fill_random_block(*writer->plan, buffer.lines.get(), buffer.line_length, count, buffer.record_states.get(),
                      &writer->source);
  } else if (block == writer->first || !keeps_its_places(layout, block - buffer.capacity, block + count - 1)) {
    build_block(layout, buffer, block, count, &writer->number);
  } else {
    advance_block(layout, buffer, block, count, &writer->number);
  }
  writer->next = block + count;
  return count;
}
