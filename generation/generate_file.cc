// generation/generate_file.cc: the output loop.
#include "generation/generate_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "command_line/fail.h"
#include "generation/random_records.h"
#include "generation/record_buffer.h"
#include "generation/record_layout.h"
#include "generation/record_writer.h"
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

bool write_records(record_writer* writer, int fd, progress_marks* marks) {
  for (;;) {
    const std::int64_t first = writer->next;
    const std::int64_t count = lay_next_block(writer);
    if (count == 0) return true;
    mark_block(marks, first, count);
    const std::size_t size = static_cast<std::size_t>(count * writer->buffer->line_length);
    if (!write_all(fd, writer->buffer->lines.get(), size)) return false;
  }
}

[[noreturn]] void fail_for_memory() { fail(1, "Insufficient memory!\n"); }

}  // namespace

int generate_file(const run_settings& settings) { return generate_file_from(settings, 0, block_target_bytes); }

int generate_file_from(const run_settings& settings, std::int64_t first_record, std::int64_t block_bytes) {
  ignore_broken_pipe_and_file_size_signals();

  record_layout layout;
  random_plan plan;
  try {
    layout = make_record_layout(settings);
    if (settings.random_mode) plan = make_random_plan(layout);
  } catch (const std::bad_alloc&) {
    fail_for_memory();
  }
  record_buffer buffer;
  if (!obtain_record_buffer(layout, settings.random_mode, settings.record_count, block_bytes, &buffer))
    fail_for_memory();

  int error = 0;
  const int fd = create_output_file(settings.output_path, &error);
  if (fd < 0) {
    std::fprintf(stderr, "I can't create output file: %s: %s\n", settings.output_path, system_error_text(error));
    end_run(1);
  }

  progress_marks marks;
  marks.show_each_block = is_terminal(standard_output);
  record_writer writer;
  start_record_writer(&writer, layout, buffer, settings.random_mode ? &plan : nullptr, first_record,
                      first_record + settings.record_count);
  bool written = write_records(&writer, fd, &marks);
  written = close_file(fd) && written;
  flush_marks(&marks);
  return written ? 0 : 255;
}
