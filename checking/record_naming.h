// checking/record_naming.h: the records that the input lacks and the lines that it has too many of, by name.
#ifndef RECGEN_CHECKING_RECORD_NAMING_H_
#define RECGEN_CHECKING_RECORD_NAMING_H_

#include <cstddef>
#include <cstdint>

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "checking/stream_range.h"
#include "command_line/run_failure.h"
#include "generation/heap_array.h"

// A line's hash (the low half, whose top bits are its bucket) and where it
// is: the input's line in the stream, or the command line's record, from 0.
struct line_entry {
  std::uint64_t hash = 0;
  std::int64_t record = 0;
};

// At most this many entries on each side: 3 MiB each. With 2147483647
// records in 32768 buckets, a bucket holds about 65536 records, and room
// for 67600 is kept: two buckets that differ are still named exactly,
// and at 12.5 million records (1 GB of 80-character records) 4000.
constexpr std::size_t most_entries = std::size_t{3} << 16;

// The lines of the input and the records of the command line in the
// buckets whose tallies differ, as many buckets as the entries hold. The
// entries of ranges that follow each other merge by being put together.
struct name_collection {
  // [bucket]: 0 not, 1 its lines are collected, 2 they did not fit, 3 its
  // tallies agree (its input lines are counted).
  heap_array<std::uint8_t> chosen;
  bool every_bucket = true;  // every bucket that differs is chosen
  // What the buckets not chosen show at least.
  std::int64_t foreign_at_least = 0;
  std::int64_t missing_at_least = 0;
  std::int64_t quiet_lines = 0;  // the input's lines in the buckets whose tallies agree
  heap_array<line_entry> input;
  std::size_t input_count = 0;
  heap_array<line_entry> expected;
  std::size_t expected_count = 0;
};

constexpr int most_named = 10;

// A text named: for a line of the input, `record` is its line in the
// stream and `place` where it is; for a record of the command line, its
// record number. Both from 0.
struct named_text {
  std::int64_t record = 0;
  std::int64_t input_count = 0;     // lines of the input with this text
  std::int64_t expected_count = 0;  // records of the command line with it
  std::int64_t lowest_record = -1;  // the command line's lowest record with it, if any
  std::int64_t run = 1;             // missing: the records from `record` on that are missing, each its own text
  line_place place;
  std::size_t text = 0;  // offset in record_names::texts
};

struct record_names {
  bool unavailable = false;  // the input cannot be read twice (standard input, a pipe)
  bool named = false;
  named_text foreign[most_named];  // in the order of the input
  int foreign_named = 0;
  // By record number; records of texts written once, missing one after the
  // other, are one run.
  named_text missing[most_named];
  int missing_named = 0;
  std::int64_t foreign_lines = 0;    // the input's lines beyond the command line's records of their text
  std::int64_t missing_records = 0;  // the command line's records beyond the input's lines of their text
  bool exact = true;                 // the counts are exact, not "at least"
  std::size_t record_length = 0;
  heap_array<char> texts;  // most_named foreign texts, then most_named missing ones
  // Fewer than 1 in 100 of the input's lines are records of the command
  // line; and whether its first lines are those of the command line with
  // -r added or taken away.
  // The input's lines of the buckets whose lines were all collected, and
  // those of them beyond the command line's records of their text: a
  // sample of the input where the counts are lower bounds; and the share
  // of the input's lines in the buckets whose tallies agree.
  std::int64_t sampled_lines = 0;
  std::int64_t sampled_foreign = 0;
  std::int64_t quiet_lines = 0;
  bool few_records = false;
  bool random_toggled = false;
  std::int64_t toggled_lines = 0;
};

// Fills in the hints of *names where the lines named show that the command
// line is likely not the one that wrote the input. Returns 0, or 1 with
// the message in *failure.
int find_command_line_hints(const check_settings& settings, const check_result& result, record_names* names,
                            run_failure* failure);

// The records are named in three steps, each of which runs over ranges of
// the stream whose results merge: the buckets whose tallies differ chosen,
// their entries collected, the texts fetched.

// Chooses the buckets to collect from the merged result of the whole
// stream. False when no memory can be had.
bool choose_buckets(const check_result& result, name_collection* collection);

// Collects the entries of the lines of `range` in the buckets chosen, and
// of the command line's records that it stands for. Returns 0, or 1 with
// the message in *failure.
int collect_entries(const check_settings& settings, const stream_range& range, std::size_t record_length,
                    name_collection* collection, run_failure* failure);

// Adds the entries of `later` to *earlier.
void merge_collections(name_collection* earlier, const name_collection& later);

// Tells the texts apart: the lines of the input beyond the command line's
// records of their text, and the records beyond the input's lines, the
// first most_named of each. False when no memory can be had.
bool match_entries(name_collection* collection, std::size_t record_length, record_names* names);

// Fills in the places and texts of the input's lines named in `range`, and
// the texts of the command line's records named. Returns 0, or 1 with the
// message in *failure.
int fetch_foreign_texts(const check_settings& settings, const stream_range& range, record_names* names,
                        run_failure* failure);
int fetch_missing_texts(const check_settings& settings, record_names* names, run_failure* failure);

// All of it over the whole stream, whose merged result is `result`.
// Returns 0, or 1 with the message in *failure.
int name_records(const check_settings* settings, const check_result& result, record_names* names, run_failure* failure);

#endif  // RECGEN_CHECKING_RECORD_NAMING_H_
