// generation/generate_file.cc: the output loop.
#include "generation/generate_file.h"

#include <algorithm>
#include <cstring>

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

bool write_records(generation_run* run, int fd, progress_marks* marks) {
  for (;;) {
    const record_block block = next_block(run);
    if (block.record_count == 0) return true;
    mark_block(marks, block.first_record, block.record_count);
    if (!write_all(fd, block.data, block.size)) return false;
  }
}

}  // namespace

int generate_file(const run_settings& settings, run_failure* failure, const run_shape& shape) {
  generation_run run;
  if (!prepare_run(settings, &run, failure, shape)) return failure->status;

  int error = 0;
  const int fd = create_output_file(settings.output_path, &error);
  if (fd < 0) {
    failed(failure, 1, "I can't create output file: %s: %s\n", settings.output_path, system_error_text(error));
    return failure->status;
  }

  progress_marks marks;
  marks.show_each_block = is_terminal(standard_output);
  bool written = write_records(&run, fd, &marks);
  written = close_file(fd) && written;
  flush_marks(&marks);
  return written ? 0 : 255;
}
