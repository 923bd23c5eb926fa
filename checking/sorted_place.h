// checking/sorted_place.h: where a record would stand in a sorted input, found by a binary search over its lines.
#ifndef RECGEN_CHECKING_SORTED_PLACE_H_
#define RECGEN_CHECKING_SORTED_PLACE_H_

#include <cstddef>
#include <cstdint>

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "checking/record_naming.h"
#include "generation/heap_array.h"

// Where a record would stand among the lines of a sorted stream: before
// the record that `place` names (its file, its record from 1 in that file
// and the byte it starts at), or, with `after_last`, after the last record
// of that file (`place` one record past it, at the file's end).
struct sorted_place {
  bool found = false;
  line_place place;
  bool after_last = false;
  // With -e: `place` is the line of the input in written order that the
  // record would stand before.
  bool in_written_order = false;
};

// The files of the stream, read again one line at a time by seek: regular
// files of whole lines, one open at a time.
struct searchable_input {
  const char* const* paths = nullptr;
  int path_count = 0;
  std::size_t record_length = 0;
  heap_array<std::int64_t> lines_before;  // [file]: the stream's lines before it; [path_count]: all of them
  int open_file = -1;
  int fd = -1;
  heap_array<char> line;  // the line read last
};

// Opens the input of `settings` for a search over `records` lines of
// `record_length`. False when it can't be searched: a file that is not a
// regular one (standard input, a pipe, a device) or can't be opened, or
// files that no longer hold those lines whole.
bool open_searchable_input(const check_settings& settings, std::size_t record_length, std::int64_t records,
                           searchable_input* input);

// Finds where `record` (record_length bytes) would stand in the input,
// sorted by the keys of `settings` (the whole record without any):
// before the first line that sorts after it by its key, and, between equal
// keys, by its bytes (the order of LC_ALL=C sort, whose last resort is the
// whole line). Reads about log2(lines) lines. Requires: the input is sorted
// by those keys, which fit the record. *place is not found when a read
// fails.
void find_sorted_place(const check_settings& settings, searchable_input* input, const char* record,
                       sorted_place* place);

void close_searchable_input(searchable_input* input);

// The places in the sorted input of the records that `names` names as
// missing, in their order; none where the check was no -s check that
// found the input sorted and whole, or where the input can't be read
// again. With -e, the place in written order of the first, where the
// first difference stands where it would.
struct missing_places {
  sorted_place places[most_named];
};
void find_missing_places(const check_settings& settings, const check_result& result, const record_names& names,
                         missing_places* found);

#endif  // RECGEN_CHECKING_SORTED_PLACE_H_
