// ranges/part_ranges.cc: how the records of a run are shared among N writers, and the names of their part files.
#include "ranges/part_ranges.h"

#include <cstring>

#include "command_line/decimal_reading.h"

namespace {

int decimal_width(int value) {
  int width = 1;
  for (; value >= 10; value /= 10) ++width;
  return width;
}

// A run of decimal digits, not empty, at most most_parts.
bool read_count_of_parts(const char* text, const char* end, std::int64_t* value) {
  if (text == end) return false;
  const char* after = nullptr;
  *value = read_leading_digits(text, &after);
  return after == end && *value <= most_parts;
}

}  // namespace

record_range part_range(std::int64_t record_count, int part, int parts) {
  const std::int64_t first = part * record_count / parts;
  const std::int64_t end = (part + std::int64_t{1}) * record_count / parts;
  return {first, end - first};
}

std::string part_file_name(const char* path, int part, int parts) {
  std::string name = path;
  if (name.empty()) return name;
  const std::string digits = std::to_string(part);
  name += '.';
  name.append(static_cast<std::size_t>(decimal_width(parts - 1)) - digits.size(), '0');
  name += digits;
  return name;
}

bool read_part_of(const char* text, int* part, int* parts) {
  const char* slash = std::strchr(text, '/');
  if (slash == nullptr) return false;
  std::int64_t r = 0;
  std::int64_t n = 0;
  if (!read_count_of_parts(text, slash, &r) ||
      !read_count_of_parts(slash + 1, slash + 1 + std::strlen(slash + 1), &n) || r >= n) {
    return false;
  }
  *part = static_cast<int>(r);
  *parts = static_cast<int>(n);
  return true;
}
