// checking/part_check.h: a file checked as part R of N of a command line's records: its range and its report line.
#ifndef RECGEN_CHECKING_PART_CHECK_H_
#define RECGEN_CHECKING_PART_CHECK_H_

#include <cstddef>
#include <cstdint>

#include "checking/check_settings.h"
#include "ranges/part_ranges.h"

// The command line's records that the checked file holds: with --part,
// those of part R of N (part_range, as the writer of the part splits the
// run); else all of them.
record_range checked_part(const check_settings& settings);

// The command line's record number, counted from 1, of the file's record
// `record` (from 0).
inline std::int64_t command_line_record(const check_settings& settings, std::int64_t record) {
  return checked_part(settings).first + record + 1;
}

// A part line's value, "R/N, records A to B of C": the part as --part
// names it, its records counted from 1 (an empty part's B is A - 1), and
// the command line's record count.
struct part_line {
  int part = 0;
  int parts = 1;
  std::int64_t first = 0;  // A - 1
  std::int64_t count = 0;  // B - A + 1
  std::int64_t record_count = 0;
};

constexpr std::size_t part_line_size = 96;

// The value of the report's part line for `settings` (which has a part).
void format_part_line(const check_settings& settings, char (&text)[part_line_size]);

// Reads a part line's value. False for text that format_part_line does
// not write.
bool read_part_line(const char* text, part_line* line);

#endif  // RECGEN_CHECKING_PART_CHECK_H_
