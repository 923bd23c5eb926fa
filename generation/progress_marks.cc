// generation/progress_marks.cc: the "." marks on standard output.
#include "generation/progress_marks.h"

#include <algorithm>
#include <array>

#include "system/system_io.h"

namespace {

constexpr std::int64_t records_per_mark = 1000;
constexpr std::int64_t marks_per_write = 4096;

// The marks of one write, fixed when the program is built: no state that
// the writers of one process would share.
constexpr std::array<char, marks_per_write> dots = [] {
  std::array<char, marks_per_write> all{};
  all.fill('.');
  return all;
}();

// Count of the record numbers in [1, end) that are multiples of 1000.
std::int64_t marks_below(std::int64_t end) { return end <= 0 ? 0 : (end - 1) / records_per_mark; }

}  // namespace

progress_marks start_progress_marks(int fd) {
  progress_marks marks;
  marks.fd = fd;
  marks.show_each_block = is_terminal(fd);
  return marks;
}

void flush_marks(progress_marks* marks) {
  while (marks->pending > 0 && !marks->broken) {
    const std::int64_t size = std::min(marks->pending, marks_per_write);
    marks->broken = !write_all(marks->fd, dots.data(), static_cast<std::size_t>(size));
    marks->pending -= size;
  }
  marks->pending = 0;
}

void mark_block(progress_marks* marks, std::int64_t first, std::int64_t count) {
  marks->pending += marks_below(first + count) - marks_below(first);
  if (marks->show_each_block || marks->pending >= marks_per_write) flush_marks(marks);
}
