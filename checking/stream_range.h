// checking/stream_range.h: a range of the stream of input files, and the command line's records it stands for.
#ifndef RECGEN_CHECKING_STREAM_RANGE_H_
#define RECGEN_CHECKING_STREAM_RANGE_H_

#include <cstddef>
#include <cstdint>

#include "checking/check_settings.h"
#include "checking/part_check.h"

// A range of the stream that the files make one after the other, starting
// at a line's start. A stream checked as ranges that follow each other
// gives, once their results are merged, what it gives as one range.
struct stream_range {
  int first_file = 0;
  std::int64_t first_byte = 0;    // in that file
  std::int64_t first_record = 0;  // of the stream, from 0: the lines before the range
  std::int64_t size = -1;         // in bytes; -1: to the end of the stream
  // 0: as the command line gives it, else the first line's (for a range at
  // the start of the stream only).
  std::size_t record_length = 0;
};

// The command line's records [*first, *end) that a range of lines of
// `record_length` stands for: those at its lines' places, and for the
// range that ends the stream all the rest; with --part, of the part's
// records only.
inline void expected_part(const check_settings& settings, const stream_range& range, std::size_t record_length,
                          std::int64_t* first, std::int64_t* end) {
  const record_range part = checked_part(settings);
  const std::int64_t count = part.count;
  *first = range.first_record < count ? range.first_record : count;
  *end = count;
  if (range.size >= 0) {
    const std::int64_t last = range.first_record + range.size / static_cast<std::int64_t>(record_length + 2);
    if (last < *end) *end = last;
  }
  if (*end < *first) *end = *first;
  *first += part.first;
  *end += part.first;
}

#endif  // RECGEN_CHECKING_STREAM_RANGE_H_
