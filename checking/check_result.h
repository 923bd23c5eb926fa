// checking/check_result.h: what a check of the stream, or of one range of it, found; two adjacent ones merged.
#ifndef RECGEN_CHECKING_CHECK_RESULT_H_
#define RECGEN_CHECKING_CHECK_RESULT_H_

#include <cstddef>
#include <cstdint>

#include "checking/check_settings.h"
#include "checking/line_checksum.h"
#include "checking/line_shape.h"
#include "generation/heap_array.h"

// The first problem found in a line. Every use is a switch without a
// default.
enum class problem_kind {
  none,
  bad_line,         // the line's shape: `fault`
  out_of_order,     // its key sorts before the previous record's
  differs,          // -e: not the byte the command line writes there
  extra_record,     // -e: the command line writes no more records
  missing_records,  // -e: the input ends before the command line's records do
};

// A line's place: the file as typed, the record counted from 1 in that
// file, and an offset in that file.
struct line_place {
  const char* file = "";
  std::int64_t record = 0;
  std::int64_t byte = 0;
};

struct check_problem {
  problem_kind kind = problem_kind::none;
  line_fault fault = line_fault::none;
  std::int64_t line_end = 0;       // short_line: the characters before the CR LF
  char character = 0;              // bad_character: the byte
  std::int64_t column = 0;         // bad_character: its column, from 1
  line_place place;                // byte: the first byte at fault
  std::int64_t stream_record = 0;  // from 0, over all the files
  // out_of_order: the record before, which is often the damaged one, and
  // both records whole (the report shows their keys).
  line_place previous;
  heap_array<char> line;
  heap_array<char> previous_line;
};

// The figures of a range of the stream that starts at record
// `first_record` (from 0) and holds `records` whole lines from there, up
// to the first bad line if there is one. Ranges that follow each other
// merge into one that covers both (merge_results), so that a stream can be
// checked in parts and give the same result as in one.
struct check_result {
  std::int64_t first_record = 0;
  std::int64_t records = 0;
  std::int64_t record_length = 0;
  std::int64_t bytes = 0;
  line_checksum checksum;
  bool ended_in_bad_line = false;  // nothing after it counts
  // -s: within the range; its first and last lines, to follow the order
  // across the edges.
  bool sorted = true;
  std::int64_t duplicates = 0;
  line_place first_place;
  line_place last_place;
  heap_array<char> first_line;
  heap_array<char> last_line;
  // With recgen's arguments: the command line's records from first_record
  // on that this range stands for (without -e, also their count, checksum
  // and, with the input's lines, the tallies).
  bool same_records = true;
  std::int64_t expected_records = 0;
  line_checksum expected_checksum;
  heap_array<bucket_tally> tallies;  // empty with -e or without recgen's arguments
  bool rereadable = true;            // every file can be read again, to name the records
  check_problem problem;             // the first in the range
};

// Makes *result an empty result of a range at `first_record`, with room
// for the lines and tallies that `settings` need. False when no memory can
// be had.
bool prepare_result(const check_settings& settings, std::size_t record_length, std::int64_t first_record,
                    check_result* result);

// Keeps in *problem the first of two problems in the stream.
void note_problem(check_problem* problem, check_problem* candidate);

// Adds `later`, the result of the range that follows *earlier's, to
// *earlier: counts and sums add, the order and the duplicates are followed
// across the edge, and the first problem is the earlier one. After a bad
// line in *earlier nothing of `later` counts.
void merge_results(const check_settings& settings, check_result* earlier, check_result* later);

// Once every range is merged: whether the records are the command line's,
// without -e by the counts and checksums.
void finish_result(const check_settings& settings, check_result* result);

// True when the records differ from the command line's and can be named
// by their tallies: recgen's arguments without -e, and no bad line.
bool records_to_name(const check_settings& settings, const check_result& result);

#endif  // RECGEN_CHECKING_CHECK_RESULT_H_
