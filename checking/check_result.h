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
  std::int64_t line_byte = 0;      // where the line starts in that file
  std::int64_t stream_record = 0;  // from 0, over all the files
  // out_of_order: the record before, which is often the damaged one, and
  // both records whole (the report shows their keys).
  line_place previous;
  heap_array<char> line;
  heap_array<char> previous_line;
};

// A bad line named in the report: where it is (its line counted from 1
// in its file, and the first byte at fault) and what is wrong; for a hole,
// its NUL bytes' first and last offsets in the file.
struct bad_line_note {
  line_place place;
  line_fault fault = line_fault::none;
  std::int64_t line_end = 0;  // short_line: the characters before the CR LF
  char character = 0;         // bad_character: the byte
  std::int64_t column = 0;    // bad_character: its column, from 1
  bool hole = false;
  std::int64_t first_nul = 0;
  std::int64_t last_nul = 0;
  std::int64_t stream_record = 0;  // the stream's good lines before it
};

// The bad lines named in a report; the count says how many more there are.
constexpr int most_bad_lines_named = 10;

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
  // A bad line where the record length is not yet known: nothing after it
  // can be read as lines.
  bool ended_in_bad_line = false;
  // Lines that are no record: each is skipped to the next line start
  // (bad_stretch) and the check goes on. Not counted in `records`; their
  // bytes are in `bytes`.
  std::int64_t bad_lines = 0;
  bad_line_note bad[most_bad_lines_named];
  int bad_named = 0;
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
  // Of the command line's records at the places of the range's lines
  // alone: the input is the first records when the sums agree.
  line_checksum expected_prefix_checksum;
  heap_array<bucket_tally> tallies;  // empty with -e (in its first read) or without recgen's arguments
  // With -e, where the input differs: its records were then checked as a
  // set too, into the expected figures and tallies above.
  bool set_checked = false;
  bool ends_early = false;  // the input is the command line's first `records` records, no more
  bool rereadable = true;   // every file can be read again, to name the records
  check_problem problem;    // the first in the range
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
// across the edge, the bad lines follow each other, and the first problem
// is the earlier one. After a bad line that ended *earlier's read nothing
// of `later` counts.
void merge_results(const check_settings& settings, check_result* earlier, check_result* later);

// Once every range is merged: whether the records are the command line's,
// without -e by the counts and checksums, and whether the input is the
// command line's first records.
void finish_result(const check_settings& settings, check_result* result);

// Adds *note to the bad lines of *result, named while there is room.
void note_bad_line(check_result* result, const bad_line_note& note);

// True when the records differ from the command line's and can be named
// by their tallies: recgen's arguments without -e, and a record length
// known.
bool records_to_name(const check_settings& settings, const check_result& result);

#endif  // RECGEN_CHECKING_CHECK_RESULT_H_
