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

// A text of the lines in the buckets collected, by its hash (the low
// half, whose top bits are its bucket): how many lines of the input hold
// it and the first of them (in the stream, from 0), how many records of
// the command line and the lowest of them (from 0). Texts of ranges that
// follow each other merge by adding their counts.
struct text_entry {
  std::uint64_t hash = 0;
  std::int64_t input_first = 0;  // none: no_input_line
  std::int64_t input_count = 0;
  std::int32_t expected_lowest = 0;  // none: no_expected_record
  std::uint32_t expected_count = 0;
};
constexpr std::int64_t no_input_line = INT64_MAX;
constexpr std::int32_t no_expected_record = INT32_MAX;

// The texts kept, at most: 6 MiB. Lines are taken in until the table is
// full; then equal texts are put together, and where more than
// kept_texts(most_texts) different ones remain, the buckets from the one
// whose texts pass that count on are given up, so that the buckets kept
// are the lowest that fit, however the lines came in. With
// 2147483647 records in 32768 buckets, a bucket holds about 65536 of each
// side: one bucket whose every line differs (131072 texts) still fits, and
// at 12.5 million records (1 GB of 80-character records) 266 do where few
// lines differ.
constexpr std::size_t most_texts = std::size_t{3} << 16;
constexpr std::size_t kept_texts(std::size_t capacity) { return capacity / 4 * 3; }

// The texts of the input's lines and of the command line's records in the
// buckets whose tallies differ, as many buckets as the table holds.
struct name_collection {
  heap_array<std::uint8_t> chosen;  // [bucket]: 0 not, 1 its texts are collected, 2 they did not fit
  heap_array<text_entry> texts;
  std::size_t count = 0;
  // Where the texts last added stand, by the low bits of their hashes (1
  // more; 0: none), so that a text that comes again soon adds to its
  // entry: emptied when the table is compacted.
  std::uint32_t recent[1024] = {};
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
  // The buckets whose tallies differ, and those of them whose texts were
  // told apart: the others add only what their tallies show at least.
  std::int64_t buckets_differing = 0;
  std::int64_t buckets_named = 0;
  std::size_t record_length = 0;
  heap_array<char> texts;  // most_named foreign texts, then most_named missing ones
  // The input's lines of the texts told apart, and those of them beyond the
  // command line's records of their text: a sample of the input where the
  // counts are lower bounds. Then whether fewer than 1 in 100 of the
  // input's lines are records of the command line, and whether its first
  // lines are those of the command line with -r added or taken away.
  std::int64_t sampled_lines = 0;
  std::int64_t sampled_foreign = 0;
  bool few_records = false;
  bool random_toggled = false;
  std::int64_t toggled_lines = 0;
};

// Fills in the hints of *names where the lines named show that the command
// line is likely not the one that wrote the input. Returns 0, or 1 with
// the message in *failure.
int find_command_line_hints(const check_settings& settings, const check_result& result, record_names* names,
                            run_failure* failure);

// The records are named in steps: the buckets whose tallies differ
// chosen, their texts collected, the texts told apart, the line to name
// of a text that the input holds more times than the command line writes
// it found, the texts and places fetched. Collecting, finding and
// fetching run over ranges of the stream whose results merge.

// Chooses the buckets to collect from the merged result of the whole
// stream, with room for most_texts. False when no memory can be had.
bool choose_buckets(const check_result& result, name_collection* collection);

// The room to collect the texts of a range of `lines` lines of the input
// and `records` records of the command line in the `buckets` chosen, as
// choose_buckets keeps it for the whole stream: at most most_texts.
std::size_t texts_room(std::int64_t lines, std::int64_t records, std::size_t buckets);

// Collects the texts of the lines of `range` in the buckets chosen, and
// of the command line's records that it stands for, into
// collection->texts (allocated), compacted at the end. Returns 0, or 1
// with the message in *failure.
int collect_entries(const check_settings& settings, const stream_range& range, std::size_t record_length,
                    name_collection* collection, run_failure* failure);

// Collects the texts of the command line's records that `range` stands
// for alone: for a range whose lines are left out. Returns 0, or 1 with
// the message in *failure.
int collect_expected_entries(const check_settings& settings, const stream_range& range, std::size_t record_length,
                             name_collection* collection, run_failure* failure);

// Adds `count` texts, collected from another range, to *all; and gives up
// a bucket that another range gave up.
void add_texts(name_collection* all, const text_entry* texts, std::size_t count);
void give_up_bucket(name_collection* all, std::size_t bucket);

// The same for a collection of a range that follows those of *all.
void merge_collections(name_collection* all, const name_collection& later);

// Puts the equal texts together and gives up the buckets that do not fit;
// what collect_entries does at its end, for a collection that add_texts
// added to.
void compact_texts(name_collection* collection);

// True when a bucket was given up.
bool gave_up_any(const name_collection& collection);

// Tells the texts apart: the lines of the input beyond the command line's
// records of their text, and the records beyond the input's lines, the
// first most_named of each; what the buckets not collected show at least,
// from the tallies of the merged `result`. Returns false when no memory
// can be had. Then *needs_lines tells whether a text has_excess_to_find.
bool match_entries(name_collection* collection, const check_result& result, std::size_t record_length,
                   record_names* names, bool* needs_lines);

// The texts that the input holds more times than the command line writes
// them, and that the command line writes too: their line to name, the
// first beyond the command line's count, must be found by reading the
// input again.
inline bool has_excess_to_find(const text_entry& text) {
  return text.expected_count > 0 && text.input_count > static_cast<std::int64_t>(text.expected_count);
}

// A line to find in a range: the `occurrence`th (from 1) of its text there.
struct line_request {
  std::uint64_t hash = 0;
  std::int64_t occurrence = 0;
};

// A line found: its text's hash and its line in the stream, from 0.
struct found_line {
  std::uint64_t hash = 0;
  std::int64_t record = 0;
};

// Reads `range` for the lines of `requests` (sorted by hash, one a text;
// their occurrences are counted down), and puts in found[0, *found_count)
// the first most_named of them in the order of the stream. Returns 0, or 1
// with the message in *failure.
int locate_lines(const check_settings& settings, const stream_range& range, std::size_t record_length,
                 line_request* requests, std::size_t request_count, found_line (&found)[most_named], int* found_count,
                 run_failure* failure);

// Names the lines found among the texts of `collection` (as match_entries
// left it), keeping the first most_named in the order of the input.
void name_found_lines(const name_collection& collection, const found_line* found, std::size_t count,
                      record_names* names);

// The whole stream read for the line to name of every text that
// has_excess_to_find, and those lines named. Returns 0, or 1 with the
// message in *failure.
int locate_excess_lines(const check_settings& settings, const name_collection& collection, record_names* names,
                        run_failure* failure);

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
