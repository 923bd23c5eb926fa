// ranges/part_ranges.h: how the records of a run are shared among N writers, and the names of their part files.
#ifndef RECGEN_RANGES_PART_RANGES_H_
#define RECGEN_RANGES_PART_RANGES_H_

#include <cstdint>
#include <string>

// Records [first, first + count) of a run.
struct record_range {
  std::int64_t first = 0;
  std::int64_t count = 0;
};

// Part `part` of `parts` contiguous ranges of `record_count` records:
// [part * C / N, (part + 1) * C / N). The ranges cover the run in order,
// differ in size by at most one, and those of small runs may be empty.
// Requires: 0 <= part < parts, 0 <= record_count <= 2^31 - 1.
record_range part_range(std::int64_t record_count, int part, int parts);

// The file of part `part` of `parts`: "PATH.R", R in decimal with leading
// zeros to the width of parts - 1, so that the parts sort by name in their
// order ("PATH.0" to "PATH.3" of 4, "PATH.00" to "PATH.15" of 16). An empty
// PATH stays empty, so that creating it fails as recgen's run does.
std::string part_file_name(const char* path, int part, int parts);

// The most parts a run is written in.
constexpr std::int64_t most_parts = 2147483647;

// Reads "R/N", a part R of N: two runs of decimal digits, 0 <= R < N <=
// most_parts, and nothing else. False for any other text.
bool read_part_of(const char* text, int* part, int* parts);

#endif  // RECGEN_RANGES_PART_RANGES_H_
