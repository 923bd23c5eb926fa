// generation/generate_file.cc: the output loop.
#include "generation/generate_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "command_line/fail.h"
#include "generation/decimal_number.h"
#include "generation/fill_fields.h"
#include "generation/record_buffer.h"
#include "generation/record_layout.h"
#include "generation/system_io.h"

namespace {

constexpr int standard_output = 1;
constexpr std::int64_t records_per_mark = 1000;
constexpr std::int64_t marks_per_write = 4096;

// The "." marks owed to standard output. They are best effort: a mark that
// can't be written changes nothing else.
struct progress_marks {
  std::int64_t pending = 0;
  bool show_each_block = false;  // standard output is a terminal
  bool broken = false;
};

// Count of the record numbers in [1, end) that are multiples of 1000.
std::int64_t marks_below(std::int64_t end) { return end <= 0 ? 0 : (end - 1) / records_per_mark; }

void flush_marks(progress_marks* marks) {
  static char dots[marks_per_write];
  if (dots[0] != '.') std::memset(dots, '.', sizeof dots);
  while (marks->pending > 0 && !marks->broken) {
    const std::int64_t size = std::min(marks->pending, marks_per_write);
    marks->broken = !write_all(standard_output, dots, static_cast<std::size_t>(size));
    marks->pending -= size;
  }
  marks->pending = 0;
}

// Owes the marks of records [first, first + count), to go out before their lines.
void mark_block(progress_marks* marks, std::int64_t first, std::int64_t count) {
  marks->pending += marks_below(first + count) - marks_below(first);
  if (marks->show_each_block || marks->pending >= marks_per_write) flush_marks(marks);
}

// Writes `n` bytes from `src` at `dst`, `dst + stride`, ... `count` times.
void stamp_column(char* dst, std::int64_t stride, std::int64_t count, const char* src, int n) {
  char* const end = dst + stride * count;
  if (n >= 8 && n <= 16) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, src, 8);
    std::memcpy(&tail, src + n - 8, 8);
    for (; dst != end; dst += stride) {
      std::memcpy(dst, &head, 8);
      std::memcpy(dst + n - 8, &tail, 8);
    }
  } else if (n >= 4 && n < 8) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, src, 4);
    std::memcpy(&tail, src + n - 4, 4);
    for (; dst != end; dst += stride) {
      std::memcpy(dst, &head, 4);
      std::memcpy(dst + n - 4, &tail, 4);
    }
  } else {
    char text[max_field_width];
    std::memcpy(text, src, static_cast<std::size_t>(n));
    for (; dst != end; dst += stride) copy_short(dst, text, n);
  }
}

// Lays records [first, first + count) into the block from scratch.
void build_block(const record_layout& layout, const record_buffer& buffer, std::int64_t first,
                 std::int64_t count, decimal_number* number) {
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
void advance_block(const record_layout& layout, const record_buffer& buffer, std::int64_t first,
                   std::int64_t count, decimal_number* number) {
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

bool write_block(int fd, const record_buffer& buffer, std::int64_t first, std::int64_t count,
                 progress_marks* marks) {
  mark_block(marks, first, count);
  return write_all(fd, buffer.lines, static_cast<std::size_t>(count * buffer.line_length));
}

bool write_sequential(const record_layout& layout, const record_buffer& buffer, int fd, std::int64_t first,
                      std::int64_t end, progress_marks* marks) {
  decimal_number number;
  for (std::int64_t block = first; block < end; block += buffer.capacity) {
    const std::int64_t count = std::min(buffer.capacity, end - block);
    if (block == first || digit_count(block - buffer.capacity) != digit_count(block + count - 1)) {
      build_block(layout, buffer, block, count, &number);
    } else {
      advance_block(layout, buffer, block, count, &number);
    }
    if (!write_block(fd, buffer, block, count, marks)) return false;
  }
  return true;
}

bool write_random(const record_layout& layout, const record_buffer& buffer, int fd, std::int64_t first,
                  std::int64_t end, progress_marks* marks) {
  random_source source;
  for (std::int64_t block = first; block < end; block += buffer.capacity) {
    const std::int64_t count = std::min(buffer.capacity, end - block);
    for (std::int64_t slot = 0; slot < count; ++slot) fill_random_record(line_of(buffer, slot), layout, &source);
    if (!write_block(fd, buffer, block, count, marks)) return false;
  }
  return true;
}

[[noreturn]] void fail_for_memory() { fail(1, "Insufficient memory!\n"); }

}  // namespace

int generate_file(const run_settings& settings) { return generate_file_from(settings, 0, block_target_bytes); }

int generate_file_from(const run_settings& settings, std::int64_t first_record, std::int64_t block_bytes) {
  ignore_broken_pipe_and_file_size_signals();

  record_layout layout;
  try {
    layout = make_record_layout(settings);
  } catch (const std::bad_alloc&) {
    fail_for_memory();
  }
  record_buffer buffer;
  if (!obtain_record_buffer(layout, settings.random_mode, settings.record_count, block_bytes, &buffer)) fail_for_memory();

  int error = 0;
  const int fd = create_output_file(settings.output_path, &error);
  if (fd < 0) {
    std::fprintf(stderr, "I can't create output file: %s: %s\n", settings.output_path, system_error_text(error));
    end_run(1);
  }

  progress_marks marks;
  marks.show_each_block = is_terminal(standard_output);
  const std::int64_t end = first_record + settings.record_count;
  bool written = settings.random_mode ? write_random(layout, buffer, fd, first_record, end, &marks)
                                      : write_sequential(layout, buffer, fd, first_record, end, &marks);
  written = close_file(fd) && written;
  flush_marks(&marks);
  return written ? 0 : 255;
}
