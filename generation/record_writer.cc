// generation/record_writer.cc: building blocks of records, changing only what varies.
#include "generation/record_writer.h"

#include <algorithm>
#include <cstring>

#include "generation/fill_fields.h"

namespace {

// Writes `n` bytes from `src` at `dst`, `dst + stride`, ... `count` times.
void stamp_column(char* dst, std::int64_t stride, std::int64_t count, const char* src, int n) {
  char* const end = dst + stride * count;
  if (n >= 8 && n <= 16) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, src, 8);
    std::memcpy(&tail, src + n - 8, 8);
    if (n == 8) {
      for (; dst != end; dst += stride) std::memcpy(dst, &head, 8);
    } else {
      for (; dst != end; dst += stride) {
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + n - 8, &tail, 8);
      }
    }
  } else if (n >= 4 && n < 8) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, src, 4);
    std::memcpy(&tail, src + n - 4, 4);
    if (n == 4) {
      for (; dst != end; dst += stride) std::memcpy(dst, &head, 4);
    } else {
      for (; dst != end; dst += stride) {
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + n - 4, &tail, 4);
      }
    }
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

// Turns a block that holds records [first - capacity, ...) into one that
// holds records [first, first + count). Requires: every record of both has
// the same count of digits, so each column shows the same decimal place.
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
  } else if (block == writer->first || digit_count(block - buffer.capacity) != digit_count(block + count - 1)) {
    build_block(layout, buffer, block, count, &writer->number);
  } else {
    advance_block(layout, buffer, block, count, &writer->number);
  }
  writer->next = block + count;
  return count;
}
