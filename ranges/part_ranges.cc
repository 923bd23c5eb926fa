// ranges/part_ranges.cc: how the records of a run are shared among N writers, and the names of their part files.
#include "ranges/part_ranges.h"

namespace {

int decimal_width(int value) {
  int width = 1;
  for (; value >= 10; value /= 10) ++width;
  return width;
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
