// generation/sequential_blocks.cc: blocks of sequential records, changing only what varies.
#include "generation/sequential_blocks.h"

#include <algorithm>
#include <cstring>

#include "generation/fill_fields.h"
#include "generation/letter_table.h"
#include "generation/short_copy.h"

namespace {

// Calls store(dst) at `dst`, `dst + stride`, ... `count` times, four to
// a loop step.
template <typename Store>
void for_each_line(char* dst, std::int64_t stride, std::int64_t count, Store store) {
  std::int64_t i = 0;
  for (; i + 4 <= count; i += 4, dst += 4 * stride) {
    store(dst);
    store(dst + stride);
    store(dst + 2 * stride);
    store(dst + 3 * stride);
  }
  for (; i < count; ++i, dst += stride) store(dst);
}

// Writes n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), from `src` in
// every line, as two words kept in registers.
template <typename Word>
void stamp_two_words(char* dst, std::int64_t stride, std::int64_t count, const char* src, int n) {
  Word head;
  Word tail;
  std::memcpy(&head, src, sizeof head);
  std::memcpy(&tail, src + n - sizeof tail, sizeof tail);
  if (n == sizeof head) {
    for_each_line(dst, stride, count, [head](char* line) { std::memcpy(line, &head, sizeof head); });
  } else {
    const int tail_at = n - static_cast<int>(sizeof tail);
    for_each_line(dst, stride, count, [head, tail, tail_at](char* line) {
      std::memcpy(line, &head, sizeof head);
      std::memcpy(line + tail_at, &tail, sizeof tail);
    });
  }
}

// Writes `n` bytes, 0 < n, from `src` at `dst`, `dst + stride`, ...
// `count` times. Eight bytes or more over many lines are the carries into
// place 8 or 9 of ten-digit records, from record 1000000000 on, where the
// lines of a block share their one or two lowest places (records of 80 to
// 8000 bytes); the tests start runs there.
void stamp_column(char* dst, std::int64_t stride, std::int64_t count, const char* src, int n) {
  if (n == 1) {
    const char c = src[0];
    for_each_line(dst, stride, count, [c](char* line) { *line = c; });
  } else if (n < 4) {
    stamp_two_words<std::uint16_t>(dst, stride, count, src, n);
  } else if (n < 8) {
    stamp_two_words<std::uint32_t>(dst, stride, count, src, n);
  } else if (n <= 16) {
    stamp_two_words<std::uint64_t>(dst, stride, count, src, n);
  } else {
    for_each_line(dst, stride, count, [src, n](char* line) { std::memcpy(line, src, static_cast<std::size_t>(n)); });
  }
}

// The highest decimal place, at least `low_place`, in which some record
// of [run, run + span) differs from the record `shift` spans before it;
// `high` is run / span, run a multiple of span = 10^low_place. Requires: shift > 0.
int highest_changed_place(std::int64_t high, std::int64_t shift, int low_place) {
  int place = low_place;
  for (std::int64_t old_high = high - shift; (high /= 10) != (old_high /= 10);) ++place;
  return place;
}

// True when some number field shows a place at or below `top` in records of `digits` digits.
bool shows_a_place_up_to(const record_layout& layout, int digits, int top) {
  if (layout.number_segments.size == 0) return false;
  const int widest = layout.number_segments[0].width;
  return std::max(widest, digits) - widest <= top;
}

// Rewrites, in `count` lines from `line` on, the number columns that show
// places [low_place, top] of records of `digits` digits, from `number`, whose
// places from low_place up are those of every record of the lines.
void stamp_places(const record_layout& layout, char* line, int stride, std::int64_t count, int digits, int low_place,
                  int top, const number_text& number) {
  for (const number_width_run& run : layout.number_width_runs) {
    // Field position j shows place `shown_top - j`.
    const int width = run.width;
    const int shown_top = std::max(width, digits) - 1;
    if (shown_top - (width - 1) > top) break;  // as for every narrower field
    const char* const text = text_for_width(number, width);
    const number_segment* const segments = layout.number_segments.items;
    if (run.is_whole) {
      // Every field of the run rewrites the same positions.
      const int from = std::max(0, shown_top - top);
      const int n = std::min(width, shown_top - low_place + 1) - from;
      if (n <= 0) continue;
      if (count == 1 && n == 1) {
        for (int i = run.first; i < run.end; ++i) line[segments[i].segment.record_offset + from] = text[from];
      } else if (count == 1) {
        for (int i = run.first; i < run.end; ++i)
          copy_short(line + segments[i].segment.record_offset + from, text + from, n);
      } else {
        for (int i = run.first; i < run.end; ++i) {
          stamp_column(line + segments[i].segment.record_offset + from, stride, count, text + from, n);
        }
      }
      continue;
    }
    for (int i = run.first; i < run.end; ++i) {
      const text_segment& segment = segments[i].segment;
      const int from = std::max(segment.text_offset, shown_top - top);
      const int to = std::min(segment.text_offset + segment.length, shown_top - low_place + 1);
      if (from >= to) continue;
      char* const dst = line + segment.record_offset + (from - segment.text_offset);
      if (count == 1) {
        copy_short(dst, text + from, to - from);
      } else {
        stamp_column(dst, stride, count, text + from, to - from);
      }
    }
  }
}

// Lays records [first, first + count) into the block from scratch: the
// first `period` lines field by field, where `period` is the letters' period
// (1 without letters); each later line as a copy of the line `period` before,
// with the number's changed places rewritten.
void build_block(const record_layout& layout, const record_buffer& buffer, std::int64_t first, std::int64_t count,
                 number_text* number) {
  const std::int64_t period = has_letters(layout) ? letter_count : 1;
  const auto record_length = static_cast<std::size_t>(layout.record_length);
  set_number_text(number, first);
  for (std::int64_t slot = 0; slot < count; ++slot) {
    const std::int64_t record = first + slot;
    char* line = line_of(buffer, slot);
    if (slot < period) {
      fill_fields(line, layout, record, *number);
    } else {
      // A record with more digits than the one `period` before differs from
      // it in its highest place, so that every column of a number field is
      // rewritten.
      std::memcpy(line, line - period * buffer.line_length, record_length);
      stamp_places(layout, line, buffer.line_length, 1, number->digits, 0, highest_changed_place(record, period, 0),
                   *number);
    }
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

// Turns a block that holds records [first - shift, ...) into one that
// holds records [first, first + count), rewriting in each line only the
// places from repeating_places up to the highest one that changed; letters
// and lower places repeat from block to block. Requires: keeps_its_places
// for the records of both blocks.
void advance_block(const record_layout& layout, const record_buffer& buffer, std::int64_t first, std::int64_t count,
                   std::int64_t shift_records, number_text* number) {
  const int digits = digit_count(first);
  const int low_place = buffer.repeating_places;
  const std::int64_t span = buffer.repeat_span;
  const std::int64_t shift = shift_records / span;
  const std::int64_t end = first + count;
  for (std::int64_t run = first; run < end;) {
    // Records [run, run_end) agree in every place from low_place up.
    const std::int64_t run_end = std::min(end, (run / span + 1) * span);
    const int top = highest_changed_place(run / span, shift, low_place);
    if (shows_a_place_up_to(layout, digits, top)) {
      set_number_text(number, run);
      stamp_places(layout, line_of(buffer, run - first), buffer.line_length, run_end - run, digits, low_place, top,
                   *number);
    }
    run = run_end;
  }
}

// Turns a block that holds records [first - shift, ...) into one that
// holds records [first, first + count) a line at a time, where the count of
// digits changes within or between them: each line rewrites the places up
// to the highest one that changed, which is all of its number fields where
// its record has more digits than the one it held. Letters repeat.
void advance_lines(const record_layout& layout, const record_buffer& buffer, std::int64_t first, std::int64_t count,
                   std::int64_t shift, number_text* number) {
  set_number_text(number, first);
  for (std::int64_t slot = 0; slot < count; ++slot) {
    stamp_places(layout, line_of(buffer, slot), buffer.line_length, 1, number->digits, 0,
                 highest_changed_place(first + slot, shift, 0), *number);
    step_number_text(number);
  }
}

}  // namespace

void lay_sequential_block(const record_layout& layout, const record_buffer& buffer, std::int64_t first,
                          std::int64_t count, std::int64_t shift, number_text* number) {
  if (shift == 0) {
    build_block(layout, buffer, first, count, number);
  } else if (!keeps_its_places(layout, first - shift, first + count - 1)) {
    advance_lines(layout, buffer, first, count, shift, number);
  } else {
    advance_block(layout, buffer, first, count, shift, number);
  }
}
