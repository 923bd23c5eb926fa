// many_readers/stream_split.cc: how N readers share a stream of files, each a range of whole lines.
#include "many_readers/stream_split.h"

#include "ranges/part_ranges.h"

namespace {

// Where a line of the stream starts: its file and its offset there.
struct stream_place {
  int file = 0;
  std::int64_t byte = 0;
};

// The start of line `line` of the stream, or for a line past the last, the
// end of the last file.
stream_place place_of_line(const std::int64_t* sizes, int file_count, std::int64_t line_length, std::int64_t line) {
  for (int file = 0; file < file_count; ++file) {
    const std::int64_t lines = sizes[file] / line_length;
    if (line < lines) return {file, line * line_length};
    line -= lines;
  }
  return file_count == 0 ? stream_place{} : stream_place{file_count - 1, sizes[file_count - 1]};
}

// The bytes from `from` to `to`, which is not before it.
std::int64_t bytes_between(const std::int64_t* sizes, const stream_place& from, const stream_place& to) {
  std::int64_t bytes = to.byte - from.byte;
  for (int file = from.file; file < to.file; ++file) bytes += sizes[file];
  return bytes;
}

}  // namespace

stream_range shared_stream_range(const std::int64_t* sizes, int file_count, std::size_t record_length, int rank,
                                 int ranks) {
  const auto line_length = static_cast<std::int64_t>(record_length + 2);
  std::int64_t lines = 0;
  for (int file = 0; file < file_count; ++file) lines += sizes[file] / line_length;
  const record_range mine = part_range(lines, rank, ranks);
  const stream_place start = rank == 0 ? stream_place{} : place_of_line(sizes, file_count, line_length, mine.first);
  stream_range range;
  range.first_file = start.file;
  range.first_byte = start.byte;
  range.first_record = mine.first;
  range.record_length = record_length;
  if (rank + 1 < ranks) {
    const stream_place end = place_of_line(sizes, file_count, line_length, mine.first + mine.count);
    range.size = bytes_between(sizes, start, end);
  }
  return range;
}

stream_range part_stream_range(const std::int64_t* sizes, std::size_t record_length, int rank, int ranks) {
  stream_range range;
  range.first_file = rank;
  range.record_length = record_length;
  if (record_length > 0) {
    const auto line_length = static_cast<std::int64_t>(record_length + 2);
    for (int part = 0; part < rank; ++part) range.first_record += sizes[part] / line_length;
  }
  if (rank + 1 < ranks) range.size = sizes[rank];
  return range;
}

stream_range own_part_range(std::size_t record_length, int rank) {
  stream_range range;
  range.first_file = rank;
  range.record_length = record_length;
  return range;
}

int first_filled_file(const std::int64_t* sizes, int file_count) {
  int file = 0;
  while (file < file_count && sizes[file] == 0) ++file;
  return file;
}
