// generation/progress_marks.cc: the "." marks on standard output.
#include "generation/progress_marks.h"

#include <algorithm>
#include <cstring>

#include "generation/system_io.h"

namespace {

constexpr int standard_output = 1;
constexpr std::int64_t records_per_mark = 1000;
constexpr std::int64_t marks_per_write = 4096;

// Count of the record numbers in [1, end) that are multiples of 1000.
std::int64_t marks_below(std::int64_t end) { return end <= 0 ? 0 : (end - 1) / records_per_mark; }

}  // namespace

progress_marks start_progress_marks() {
  progress_marks marks;
  marks.show_each_block = is_terminal(standard_output);
  return marks;
}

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

void mark_block(progress_marks* marks, std::int64_t first, std::int64_t count) {
  marks->pending += marks_below(first + count) - marks_below(first);
  if (marks->show_each_block || marks->pending >= marks_per_write) flush_marks(marks);
}
