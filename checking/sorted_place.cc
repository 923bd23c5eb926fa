// checking/sorted_place.cc: where a record would stand in a sorted input, found by a binary search over its lines.
#include "checking/sorted_place.h"

#include <cstring>

#include "checking/input_files.h"
#include "checking/record_order.h"
#include "system/system_io.h"

namespace {

void close_open_file(searchable_input* input) {
  if (input->fd >= 0) close_file(input->fd);
  input->fd = -1;
  input->open_file = -1;
}

bool open_file(searchable_input* input, int file) {
  // Neighbouring steps of a search often fall in the same file, which then needs only a seek.
  if (input->open_file == file) return true;
  close_open_file(input);
  int error = 0;
  input->fd = open_input_file(input->paths[file], &error);
  if (input->fd < 0) return false;
  input->open_file = file;
  return true;
}

// The file that holds line `index` of the stream (from 0).
int file_of_line(const searchable_input& input, std::int64_t index) {
  int low = 0;
  int high = input.path_count;  // lines_before[high] > index
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    if (input.lines_before[static_cast<std::size_t>(middle)] <= index) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return low;
}

// Reads line `index` of the stream into input->line. False when it can't.
bool read_line(searchable_input* input, std::int64_t index) {
  const int file = file_of_line(*input, index);
  const std::int64_t line_length = static_cast<std::int64_t>(input->record_length + 2);
  // With 80-character records, the second line of a file starts at 1 * 82: the two bytes that end
  // each line count too.
  const std::int64_t offset = (index - input->lines_before[static_cast<std::size_t>(file)]) * line_length;
  if (!open_file(input, file) || !seek_input(input->fd, offset)) return false;
  // One read may bring fewer bytes than asked, so it repeats until the record is whole; the line's
  // end is not read.
  for (std::size_t got = 0; got < input->record_length;) {
    int error = 0;
    const std::int64_t read = read_some(input->fd, input->line.items + got, input->record_length - got, &error);
    if (read <= 0) return false;
    got += static_cast<std::size_t>(read);
  }
  return true;
}

// Negative, zero or positive as line a sorts before, with or after line b:
// by the keys, then by the whole line.
int compare_lines(const order_check& order, const char* a, const char* b) {
  const int by_keys = compare_keys(order, a, b);
  return by_keys != 0 ? by_keys : std::memcmp(a, b, order.record_length);
}

}  // namespace

bool open_searchable_input(const check_settings& settings, std::size_t record_length, std::int64_t records,
                           searchable_input* input) {
  input->paths = settings.files.items;
  input->path_count = settings.file_count;
  input->record_length = record_length;
  if (!allocate(&input->lines_before, static_cast<std::size_t>(settings.file_count) + 1) ||
      !allocate(&input->line, record_length)) {
    return false;
  }
  const std::int64_t line_length = static_cast<std::int64_t>(record_length + 2);
  std::int64_t lines = 0;
  for (int file = 0; file < input->path_count; ++file) {
    input->lines_before[static_cast<std::size_t>(file)] = lines;
    // Opening a file closes the one before, so a long list of files holds a single descriptor.
    if (is_standard_input(input->paths[file]) || !open_file(input, file)) return false;
    const std::int64_t size = regular_file_size(input->fd);
    // Line numbers turn into offsets only when every line has the same length, so a size with a
    // remainder is refused.
    if (size < 0 || size % line_length != 0) return false;
    lines += size / line_length;
  }
  input->lines_before[static_cast<std::size_t>(input->path_count)] = lines;
  // The total must match the count that the check found, or line numbers would no longer mean the
  // same places.
  return lines == records;
}

void find_sorted_place(const check_settings& settings, searchable_input* input, const char* record,
                       sorted_place* place) {
  *place = sorted_place{};
  // Only compare_keys uses this, so the buffer for a previous record stays unallocated.
  order_check order;
  order.keys = settings.keys.items;
  order.key_count = settings.key_count;
  order.record_length = input->record_length;
  // The first line that sorts after the record: every line before it
  // sorts with it or before.
  std::int64_t low = 0;
  std::int64_t high = input->lines_before[static_cast<std::size_t>(input->path_count)];
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (!read_line(input, middle)) return;
    // Equal lines count as before the record, so the search ends past them: for B among A, B, B,
    // D, low goes from 0 to 3, the place of D.
    if (compare_lines(order, input->line.items, record) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  const std::int64_t line_length = static_cast<std::int64_t>(input->record_length + 2);
  const std::int64_t all = input->lines_before[static_cast<std::size_t>(input->path_count)];
  if (low == all) {
    // After the last line: at the end of the last file that holds one.
    int file = input->path_count - 1;
    while (file > 0 && input->lines_before[static_cast<std::size_t>(file)] == all) --file;
    // Empty files at the end were skipped above: totals {0, 3, 3} give file 0, record 4 and, for
    // 80-character records, byte 246.
    const std::int64_t in_file = all - input->lines_before[static_cast<std::size_t>(file)];
    place->place = {input->paths[file], in_file + 1, in_file * line_length};
    place->after_last = true;
  } else {
    const int file = file_of_line(*input, low);
    const std::int64_t in_file = low - input->lines_before[static_cast<std::size_t>(file)];
    place->place = {input->paths[file], in_file + 1, in_file * line_length};
  }
  place->found = true;
}

void close_searchable_input(searchable_input* input) { close_open_file(input); }

void find_missing_places(const check_settings& settings, const check_result& result, const record_names& names,
                         missing_places* found) {
  *found = missing_places{};
  const check_problem& problem = result.problem;
  if (settings.exact_order && names.named && names.missing_named > 0 && problem.kind == problem_kind::differs &&
      problem.stream_record == names.missing[0].record) {
    line_place start = problem.place;
    start.byte = problem.line_byte;
    found->places[0] = {true, start, false, true};
    return;
  }
  // The search reads lines by their place: lines of one length and CR LF.
  if (!settings.check_order || settings.lf_lines || !result.sorted || result.ended_in_bad_line ||
      result.bad_lines > 0 || !result.rereadable || !names.named || names.missing_named == 0) {
    return;
  }
  if (result.records == 0) {
    // An empty input: every record belongs at the start of the first file.
    for (int k = 0; k < names.missing_named; ++k) found->places[k] = {true, {settings.files[0], 1, 0}, false};
    return;
  }
  searchable_input input;
  if (open_searchable_input(settings, names.record_length, result.records, &input)) {
    for (int k = 0; k < names.missing_named; ++k) {
      find_sorted_place(settings, &input, names.texts.items + names.missing[k].text, &found->places[k]);
    }
  }
  close_searchable_input(&input);
}
