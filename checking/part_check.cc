// checking/part_check.cc: a file checked as part R of N of a command line's records: its range and its report line.
#include "checking/part_check.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "command_line/decimal_reading.h"

namespace {

// Reads the digits at *text, which must be followed by `after`, and moves
// past both. False where they are not there.
bool read_number_then(const char** text, const char* after, std::int64_t* value) {
  if (!is_digit(**text)) return false;
  const char* end = nullptr;
  *value = read_leading_digits(*text, &end);
  const std::size_t size = std::strlen(after);
  if (std::strncmp(end, after, size) != 0) return false;
  *text = end + size;
  return *value < saturated_value;
}

}  // namespace

record_range checked_part(const check_settings& settings) {
  const std::int64_t count = settings.recgen.record_count;
  if (!settings.has_part) return {0, count};
  return part_range(count, settings.part, settings.parts);
}

void format_part_line(const check_settings& settings, char (&text)[part_line_size]) {
  const record_range range = checked_part(settings);
  std::snprintf(text, sizeof text, "%d/%d, records %" PRId64 " to %" PRId64 " of %" PRId32, settings.part,
                settings.parts, range.first + 1, range.first + range.count, settings.recgen.record_count);
}

bool read_part_line(const char* text, part_line* line) {
  const char* comma = std::strchr(text, ',');
  if (comma == nullptr) return false;
  char part[48];
  const std::size_t size = static_cast<std::size_t>(comma - text);
  if (size >= sizeof part) return false;
  std::memcpy(part, text, size);
  part[size] = '\0';
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t count = 0;
  if (!read_part_of(part, &line->part, &line->parts) || std::strncmp(comma, ", records ", 10) != 0) return false;
  const char* at = comma + 10;
  if (!read_number_then(&at, " to ", &first) || !read_number_then(&at, " of ", &last) ||
      !read_number_then(&at, "", &count) || *at != '\0' || first < 1 || last < first - 1 || last > count) {
    return false;
  }
  line->first = first - 1;
  line->count = last - first + 1;
  line->record_count = count;
  return true;
}
