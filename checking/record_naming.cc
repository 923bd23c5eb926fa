// checking/record_naming.cc: the records that the input lacks and the lines that it has too many of, by name.
#include "checking/record_naming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "checking/expected_records.h"
#include "checking/input_files.h"
#include "checking/line_checksum.h"
#include "system/system_io.h"

namespace {

// What name_collection::chosen says of a bucket.
constexpr std::uint8_t chosen = 1;
// Kept apart from plain unchosen, so that merge_collections can carry a refusal found in one part
// over to the whole.
constexpr std::uint8_t given_up = 2;  // chosen, and its texts did not fit

// The right lines of a range, read again, with the bad lines skipped as
// the first check skipped them.
struct line_reader {
  input_files input;
  std::size_t line_length = 0;
  // Counts right lines alone: a bad line moves place.record on but leaves this number as it is.
  std::int64_t next_record = 0;  // of the stream, for the lines handed out next
  line_place place;              // of those lines: record from 0 here
  // Consumed at the start of the following next_lines call, so the pointers handed out hold until
  // then.
  std::int64_t pending = 0;      // lines handed out and not yet consumed
  bool in_bad_line = false;
  bad_stretch stretch;
  // A line that goes on into the next file, as the first check reads it.
  bool may_carry = false;
  // Holds the start of a cut line while the next file is opened; the bytes then go back to the
  // front of the input buffer. Room for one longest line is enough, as a longer rest would already
  // have shown a whole line or a fault.
  heap_array<char> carry;
  // While set, place still names the earlier file, where the line began.
  bool carrying = false;
  // Bytes of earlier files not yet taken. Below zero, its negation is how far into the open file
  // the bytes taken reach.
  std::int64_t carry_left = 0;
};

// True when no file follows the open one that a line may go on into.
bool in_last_file(const line_reader& reader) {
  // Without carrying, each file counts as the last one, so that its end also ends its last line.
  return !reader.may_carry || reader.input.current + 1 >= reader.input.path_count;
}

// As the first check: once the bytes of the earlier files are taken, and
// no bad line goes on, the places are the open file's.
void note_taken(line_reader* reader, std::size_t size) {
  if (!reader->carrying) return;
  reader->carry_left -= static_cast<std::int64_t>(size);
  // With 10 bytes carried of a 34-byte line, taking the line leaves 10 - 34 = -24: the next line
  // starts at byte 24 of the open file, as its record 0. While a bad line goes on, the place must
  // stay where that line began.
  if (reader->carry_left <= 0 && !reader->in_bad_line) {
    reader->place = {reader->input.paths[reader->input.current], 0, -reader->carry_left};
    reader->carrying = false;
  }
}

// Skips what is at hand of the bad line being skipped; true when it ended.
bool skip_bad_line(line_reader* reader) {
  input_files* input = &reader->input;
  bool ended = false;
  const char* bytes = unread_bytes(*input);
  const std::size_t taken = take_bad_bytes(&reader->stretch, bytes, unread_size(*input), &ended);
  consume(input, taken);
  // Places count the file's own bytes. With lf_lines a CR was put before every LF on arrival, so
  // one byte is taken off for each LF among those skipped.
  reader->place.byte += static_cast<std::int64_t>(taken) - (input->lf_lines ? count_line_ends(bytes, taken) : 0);
  // A bad line ends where the next one starts, or with the last file when nothing is left to read.
  // The end of an earlier file does not end it.
  if (ended || (input->file_ended && unread_size(*input) == 0 && in_last_file(*reader))) {
    reader->in_bad_line = false;
    reader->place.record += 1;
  }
  // Must come after in_bad_line is cleared: note_taken moves the place to the open file only when
  // no bad line goes on.
  note_taken(reader, taken);
  return !reader->in_bad_line;
}

// end: the stream or the range is used up; failed: the failure has been filled in.
enum class lines_read { lines, end, failed };

// A line's length in its file: with -t, without the CR added.
std::int64_t file_line_length(const line_reader& reader) {
  return static_cast<std::int64_t>(reader.line_length) - (reader.input.lf_lines ? 1 : 0);
}

bool read_failure(const input_error& error, run_failure* failure) {
  return failed(failure, 1, "reccheck: %s: %s\n", input_name(error.path), system_error_text(error.error));
}

// Sets up *reader at the start of `range`, for next_lines to take over. False with *failure filled
// in when memory, a file or a read fails. A range past the end of the stream is no failure: no
// file is open then, and next_lines reports the end at once.
bool start_reading(const check_settings& settings, const stream_range& range, std::size_t record_length,
                   line_reader* reader, run_failure* failure) {
  if (!prepare_input_files(settings.files.items, settings.file_count, input_read_bytes, &reader->input,
                           settings.lf_lines)) {
    return failed_for_memory(failure, check_memory_message);
  }
  reader->line_length = record_length + 2;
  reader->next_record = range.first_record;
  // Lines are joined across files only in a read to the end of the stream, with several files
  // whose ends do not end lines.
  reader->may_carry = range.size < 0 && !settings.files_end_lines && settings.file_count > 1;
  if (reader->may_carry && !allocate(&reader->carry, max_check_record_length + 2)) {
    return failed_for_memory(failure, check_memory_message);
  }
  input_error error;
  if (!open_range(&reader->input, range.first_file, range.first_byte, range.size, &error)) {
    return read_failure(error, failure);
  }
  if (reader->input.fd >= 0) {
    // The record is found by division, as no line before the range has been read: with 34-byte
    // lines, first_byte 3400 gives record 100.
    reader->place = {reader->input.paths[reader->input.current],
                     range.first_byte / static_cast<std::int64_t>(reader->line_length), range.first_byte};
  }
  return true;
}

// The next whole lines at hand, in *lines and *count.
lines_read next_lines(line_reader* reader, const char** lines, std::int64_t* count, run_failure* failure) {
  // Settles the lines of the previous call first. They lie in the buffer itself, so they can be
  // given up only now, before more bytes are read over them. note_taken comes after the place has
  // moved, since it may replace it with one in the open file.
  input_files* input = &reader->input;
  consume(input, static_cast<std::size_t>(reader->pending) * reader->line_length);
  reader->next_record += reader->pending;
  reader->place.record += reader->pending;
  reader->place.byte += reader->pending * file_line_length(*reader);
  note_taken(reader, static_cast<std::size_t>(reader->pending) * reader->line_length);
  reader->pending = 0;
  // Each pass skips bad bytes, hands out lines, or gets more bytes, from the open file or the next
  // one, and then looks again.
  for (;;) {
    if (input->fd < 0) return lines_read::end;
    if (reader->in_bad_line) skip_bad_line(reader);
    const std::size_t at_hand = unread_size(*input);
    const bool last = in_last_file(*reader);
    if (!reader->in_bad_line && at_hand > 0) {
      // A partial line is a fault only at the end of the last file; before that, its rest may
      // still arrive from this file or the next.
      const shape_scan scan =
          scan_lines(unread_bytes(*input), at_hand, reader->line_length - 2, input->file_ended && last);
      if (scan.whole_lines > 0) {
        // A line that began in an earlier file is handed out alone.
        reader->pending = reader->carrying ? 1 : static_cast<std::int64_t>(scan.whole_lines);
        *lines = unread_bytes(*input);
        *count = reader->pending;
        return lines_read::lines;
      }
      // No whole line came before the fault, so the bad line starts at the first unread byte.
      // Right lines ahead of it were handed out by an earlier call, and the next pass skips it
      // from a fresh stretch.
      if (scan.fault != line_fault::none) {
        reader->in_bad_line = true;
        reader->stretch = bad_stretch{};
        continue;
      }
    }
    input_error error;
    if (input->file_ended && (unread_size(*input) == 0 || !last)) {
      // What is left of a line goes on in the next file.
      const std::size_t left = unread_size(*input);
      // Saved before the next file is opened. Here `left` is less than one line, since the scan
      // found neither a whole line nor a fault; inside a bad line it is 0, as skipping takes what
      // is at hand.
      if (left > 0) std::memcpy(reader->carry.items, unread_bytes(*input), left);
      // A bad line can go on into the next file with no bytes left over, and it too keeps its
      // first place. When a line spans three files, carrying is already set and the place stays in
      // the first of them.
      if (!last && !reader->carrying && (left > 0 || reader->in_bad_line)) {
        reader->carrying = true;
        reader->carry_left = 0;
      }
      if (left > 0) reader->carry_left = static_cast<std::int64_t>(left);
      if (!open_next_file(input, &error)) {
        close_input_files(input);
        // No error number means that there is no further file or that the range is read, which is
        // the normal end.
        if (error.error == 0) return lines_read::end;
        read_failure(error, failure);
        return lines_read::failed;
      }
      if (left > 0) {
        // The saved bytes go in front, so that read_more adds the new file's bytes right behind
        // them and the scan sees one unbroken line.
        std::memcpy(input->buffer.items, reader->carry.items, left);
        input->end = left;
      }
      if (!reader->carrying) reader->place = {input->paths[input->current], 0, 0};
    }
    if (!read_more(input, &error)) {
      read_failure(error, failure);
      return lines_read::failed;
    }
  }
}

// Must agree with bucket_of: a text is known by the low half of its hash, and its bucket by the
// top bits of that half.
std::size_t bucket_of_text(std::uint64_t hash) { return static_cast<std::size_t>(hash >> (64 - bucket_bits)); }

// The room kept for the texts of a chosen bucket: the mean of the larger
// side's lines and eight standard deviations more (hashes spread texts
// evenly; the texts that both sides hold, as where few lines differ, take
// one entry, and where they all differ the table gives the buckets up
// that do not fit).
std::size_t room_for(std::int64_t lines) {
  // For 32,768,000 lines the mean is 1000, and eight times its root is about 253, so the room is
  // 1252 + 16 = 1268 texts. The 16 keeps some room where the mean is near zero.
  const double mean = static_cast<double>(lines) / static_cast<double>(bucket_count);
  return static_cast<std::size_t>(mean + 8 * std::sqrt(mean)) + 16;
}

// Adds the counts of `from`, a text's, to those of *into, the same text's.
void combine(text_entry* into, const text_entry& from) {
  // The minimum relies on no_input_line and no_expected_record being greater than real numbers, so
  // that a side without the text does not win.
  into->input_first = std::min(into->input_first, from.input_first);
  into->input_count += from.input_count;
  into->expected_lowest = std::min(into->expected_lowest, from.expected_lowest);
  into->expected_count += from.expected_count;
}

// A text that comes again soon (a sorted input, a few texts repeated)
// adds to its entry: filling the table with copies and sorting it each
// time it was full took 1.1 s more for 20 million lines of one text, 1.4 s
// for two texts in turn.
void add_text(name_collection* collection, const text_entry& text) {
  // Texts of buckets not chosen, or given up since, are dropped here, so callers may pass entries
  // of whatever bucket.
  if (collection->chosen[bucket_of_text(text.hash)] != chosen) return;
  const std::size_t slot = static_cast<std::size_t>(text.hash) % std::size(collection->recent);
  // Holds the entry's index plus one, so that 0 means an empty slot.
  const std::uint32_t recent = collection->recent[slot];
  if (recent != 0) {
    text_entry* entry = collection->texts.items + (recent - 1);
    // Different texts can share a slot, so the hash decides. A text pushed out of its slot gets a
    // second entry when it comes again, and compact_texts joins the two later.
    if (entry->hash == text.hash) {
      combine(entry, text);
      return;
    }
  }
  if (collection->count == collection->texts.size) {
    compact_texts(collection);
    // Compacting may have given up this very bucket, or freed no entry. The text then cannot be
    // counted, and a bucket with a lost text must not pass as told apart.
    if (collection->chosen[bucket_of_text(text.hash)] != chosen || collection->count == collection->texts.size) {
      give_up_bucket(collection, bucket_of_text(text.hash));
      return;
    }
  }
  collection->texts[collection->count++] = text;
  // Taken after the increment, so it is the new entry's index plus one.
  collection->recent[slot] = static_cast<std::uint32_t>(collection->count);
}

// Collects the lines in chosen buckets of `count` lines from `lines`, the
// first of which is line or record `first`.
void collect_lines(name_collection* collection, const char* lines, std::size_t line_length, std::int64_t count,
                   std::int64_t first, bool input) {
  for (std::int64_t i = 0; i < count; ++i, lines += line_length) {
    const line_checksum hash = hash_line(lines, line_length);
    if (collection->chosen[bucket_of(hash)] != chosen) continue;
    text_entry text;
    text.hash = hash.low;
    if (input) {
      text.input_first = first + i;
      text.input_count = 1;
      text.expected_lowest = no_expected_record;
    } else {
      text.input_first = no_input_line;
      text.expected_lowest = static_cast<std::int32_t>(first + i);
      text.expected_count = 1;
    }
    add_text(collection, text);
  }
}

// The bucket is the top bits of the hash, so this order also puts the texts of a bucket side by
// side. compact_texts needs that to cut whole buckets, and the binary searches need the order
// itself.
bool sorts_before(const text_entry& a, const text_entry& b) { return a.hash < b.hash; }

// Keeps `candidate` among the first most_named of *named by record number.
void keep_lowest(named_text* named, int* count, const named_text& candidate) {
  // `at` starts one past the last name held. With a full array that is outside it, so the loop's
  // first step copies nothing and the highest record drops out. Of equal records, the one already
  // held stays in front, and a newcomer to a full array is refused.
  int at = *count < most_named ? *count : most_named;
  if (at == most_named && named[most_named - 1].record <= candidate.record) return;
  if (*count < most_named) ++*count;
  while (at > 0 && named[at - 1].record > candidate.record) {
    if (at < most_named) named[at] = named[at - 1];
    --at;
  }
  named[at] = candidate;
}

// Joins the records in records[0, count), sorted, that follow each other
// into runs, and keeps the lowest of them among *names' missing records,
// which hold the others.
void join_runs(const std::int64_t* records, std::size_t count, record_names* names) {
  // Merges two ordered lists, the runs and the names already held, and stops at most_named. The
  // held names are copied out first because the result is written over them. Records 4, 5, 6 and 9
  // give a run of 3 from record 4 and a run of 1 from record 9, so a long gap takes a single
  // place.
  named_text kept[most_named];
  const int kept_count = names->missing_named;
  std::copy(names->missing, names->missing + kept_count, kept);
  names->missing_named = 0;
  int next_kept = 0;
  std::size_t i = 0;
  while (names->missing_named < most_named && (i < count || next_kept < kept_count)) {
    if (i < count && (next_kept == kept_count || records[i] < kept[next_kept].record)) {
      named_text run;
      run.record = records[i];
      run.expected_count = 1;
      run.lowest_record = records[i];
      std::size_t end = i + 1;
      while (end < count && records[end] == records[end - 1] + 1) ++end;
      run.run = static_cast<std::int64_t>(end - i);
      names->missing[names->missing_named++] = run;
      i = end;
    } else {
      names->missing[names->missing_named++] = kept[next_kept++];
    }
  }
}

// Leaves the record and the text's offset to the caller; lowest_record is -1 for a text that the
// command line does not write.
named_text named_of(const text_entry& text) {
  named_text named;
  named.input_count = text.input_count;
  named.expected_count = static_cast<std::int64_t>(text.expected_count);
  named.lowest_record = text.expected_count > 0 ? text.expected_lowest : -1;
  return named;
}

}  // namespace

// Picks the buckets to tell apart: those with a tally other than zero, from the lowest up, while
// the room for them fits the texts table. Differing buckets beyond that stay unchosen, and
// match_entries counts only what their tallies show at least.
bool choose_buckets(const check_result& result, name_collection* collection) {
  if (!allocate(&collection->chosen, bucket_count) || !allocate(&collection->texts, most_texts)) return false;
  const std::size_t room = room_for(std::max(result.records, result.expected_records));
  std::size_t taken = 0;
  for (std::size_t bucket = 0; bucket < result.tallies.size; ++bucket) {
    if (result.tallies[bucket] == 0 || (taken + 1) * room > kept_texts(most_texts)) continue;
    collection->chosen[bucket] = chosen;
    ++taken;
  }
  return true;
}

std::size_t texts_room(std::int64_t lines, std::int64_t records, std::size_t buckets) {
  // A third more than the texts expected. For 3 buckets of 1268 texts: 3804 / 3 * 4 + 4 = 5076
  // entries, unless most_texts is lower.
  const std::size_t room = buckets * room_for(std::max(lines, records)) / 3 * 4 + 4;
  return std::min(room, most_texts);
}

// Leaves the texts sorted by hash, with one entry for each, which match_entries and
// name_found_lines depend on. It may give up buckets to stay within kept_texts.
void compact_texts(name_collection* collection) {
  text_entry* texts = collection->texts.items;
  // Sorting moves the entries, so the indexes remembered here would point at other texts.
  std::fill(std::begin(collection->recent), std::end(collection->recent), 0);
  std::sort(texts, texts + collection->count, sorts_before);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < collection->count; ++i) {
    const text_entry& text = texts[i];
    if (collection->chosen[bucket_of_text(text.hash)] != chosen) continue;
    if (kept > 0 && texts[kept - 1].hash == text.hash) {
      combine(&texts[kept - 1], text);
    } else {
      texts[kept++] = text;
    }
  }
  const std::size_t limit = kept_texts(collection->texts.size);
  if (kept > limit) {
    // The buckets from the one that passes the limit on do not fit.
    const std::size_t first_out = bucket_of_text(texts[limit].hash);
    for (std::size_t bucket = first_out; bucket < bucket_count; ++bucket) {
      if (collection->chosen[bucket] == chosen) collection->chosen[bucket] = given_up;
    }
    while (kept > 0 && bucket_of_text(texts[kept - 1].hash) >= first_out) --kept;
  }
  collection->count = kept;
}

namespace {

// Leaves `chosen` as it is, so a bucket given up in one range stays given up in the next.
void start_collecting(name_collection* collection) {
  collection->count = 0;
  std::fill(std::begin(collection->recent), std::end(collection->recent), 0);
}

// Adds the command line's records that `range` stands for.
int collect_expected_lines(const check_settings& settings, const stream_range& range, std::size_t record_length,
                           name_collection* collection, run_failure* failure) {
  std::int64_t first = 0;
  std::int64_t end = 0;
  expected_part(settings, range, record_length, &first, &end);
  // The range may stand for no records, and then no run is prepared.
  if (first >= end) return 0;
  generation_run run;
  if (!prepare_run_part(settings.recgen, first, end, &run, failure)) return 1;
  for (record_block block = next_block(&run); block.record_count > 0; block = next_block(&run)) {
    collect_lines(collection, block.data, record_length + 2, block.record_count, block.first_record, false);
  }
  return 0;
}

}  // namespace

// Both sides go into the same table, so a text that the input and the command line share ends as
// one entry with both counts. Returns 0, or 1 with *failure filled in.
int collect_entries(const check_settings& settings, const stream_range& range, std::size_t record_length,
                    name_collection* collection, run_failure* failure) {
  start_collecting(collection);
  line_reader reader;
  if (!start_reading(settings, range, record_length, &reader, failure)) return 1;
  const char* lines = nullptr;
  std::int64_t count = 0;
  lines_read got;
  while ((got = next_lines(&reader, &lines, &count, failure)) == lines_read::lines) {
    collect_lines(collection, lines, reader.line_length, count, reader.next_record, true);
  }
  if (got == lines_read::failed || collect_expected_lines(settings, range, record_length, collection, failure) != 0) {
    return 1;
  }
  compact_texts(collection);
  return 0;
}

int collect_expected_entries(const check_settings& settings, const stream_range& range, std::size_t record_length,
                             name_collection* collection, run_failure* failure) {
  start_collecting(collection);
  if (collect_expected_lines(settings, range, record_length, collection, failure) != 0) return 1;
  compact_texts(collection);
  return 0;
}

// The entries may already hold counts above one: add_text adds them up, so that parts give the
// same counts as the whole.
void add_texts(name_collection* all, const text_entry* texts, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) add_text(all, texts[i]);
}

void give_up_bucket(name_collection* all, std::size_t bucket) {
  if (bucket < bucket_count && all->chosen[bucket] == chosen) all->chosen[bucket] = given_up;
}

void merge_collections(name_collection* all, const name_collection& later) {
  // The marks go first, so that add_text refuses the later part's texts in those buckets. Texts
  // that *all already holds there go at its next compaction.
  for (std::size_t bucket = 0; bucket < later.chosen.size; ++bucket) {
    if (later.chosen[bucket] == given_up) give_up_bucket(all, bucket);
  }
  add_texts(all, later.texts.items, later.count);
}

bool gave_up_any(const name_collection& collection) {
  for (const std::uint8_t state : collection.chosen) {
    if (state == given_up) return true;
  }
  return false;
}

// Compares the two counts of each text, names the lowest foreign lines and missing records, and
// adds what the remaining buckets show. Sets *needs_lines when a text is in the input more often
// than written, but is written at least once. False when no memory can be had.
bool match_entries(name_collection* collection, const check_result& result, std::size_t record_length,
                   record_names* names, bool* needs_lines) {
  *needs_lines = false;
  names->named = true;
  names->record_length = record_length;
  compact_texts(collection);
  heap_array<std::int64_t> lone;  // missing records whose text the command line writes once
  // The first most_named texts are for foreign lines, the second for missing records.
  if (!allocate(&names->texts, std::size_t{2} * most_named * record_length) ||
      !allocate(&lone, collection->count + 1)) {
    return false;
  }
  std::size_t lone_count = 0;
  for (std::size_t i = 0; i < collection->count; ++i) {
    const text_entry& text = collection->texts[i];
    const std::int64_t in = text.input_count;
    const std::int64_t out = static_cast<std::int64_t>(text.expected_count);
    named_text named = named_of(text);
    names->sampled_lines += in;
    if (in > out) names->sampled_foreign += in - out;
    if (in > out) {
      names->foreign_lines += in - out;
      // A text the command line does not write is foreign from its first line on. Otherwise the
      // excess begins after as many lines as are written, and the entry does not say where that
      // is.
      if (out == 0) {
        named.record = text.input_first;
        keep_lowest(names->foreign, &names->foreign_named, named);
      } else {
        *needs_lines = true;
      }
    } else if (out > in) {
      named.record = text.expected_lowest;
      names->missing_records += out - in;
      // Written once and lacking here, so it can join its neighbours in a run. A text written
      // several times is named by itself, with its counts.
      if (out == 1) {
        lone[lone_count++] = named.record;
      } else {
        keep_lowest(names->missing, &names->missing_named, named);
      }
    }
  }
  // The entries came in hash order, and join_runs needs record order.
  std::sort(lone.items, lone.items + lone_count);
  join_runs(lone.items, lone_count, names);
  // What the buckets not told apart show at least.
  for (std::size_t bucket = 0; bucket < result.tallies.size; ++bucket) {
    const bucket_tally tally = result.tallies[bucket];
    if (tally == 0) continue;
    ++names->buckets_differing;
    if (collection->chosen[bucket] == chosen) {
      ++names->buckets_named;
      continue;
    }
    // A difference of 3 shows at least 3 foreign lines, one of -2 at least 2 missing records.
    // Equal counts under a tally that is not zero mean at least one of both.
    const std::int64_t more = count_difference(tally);
    names->foreign_lines += more > 0 ? more : (more == 0 ? 1 : 0);
    names->missing_records += more < 0 ? -more : (more == 0 ? 1 : 0);
  }
  names->exact = names->buckets_named == names->buckets_differing;
  // Offsets are given out last, because keep_lowest and join_runs move the names about.
  for (int k = 0; k < names->foreign_named; ++k) names->foreign[k].text = static_cast<std::size_t>(k) * record_length;
  for (int k = 0; k < names->missing_named; ++k) {
    names->missing[k].text = static_cast<std::size_t>(most_named + k) * record_length;
  }
  return true;
}

// Reads the input until the wanted occurrence of each request, or most_named of them, are found.
// `requests` must be sorted by hash and is used up: the occurrences are counted down in place.
// Lines are met in input order, so those found are the lowest.
int locate_lines(const check_settings& settings, const stream_range& range, std::size_t record_length,
                 line_request* requests, std::size_t request_count, found_line (&found)[most_named], int* found_count,
                 run_failure* failure) {
  *found_count = 0;
  if (request_count == 0) return 0;
  line_reader reader;
  if (!start_reading(settings, range, record_length, &reader, failure)) return 1;
  line_request* const end = requests + request_count;
  const auto by_hash = [](const line_request& a, const line_request& b) { return a.hash < b.hash; };
  std::size_t left = request_count;
  const char* lines = nullptr;
  std::int64_t count = 0;
  lines_read got = lines_read::lines;
  while (left > 0 && *found_count < most_named &&
         (got = next_lines(&reader, &lines, &count, failure)) == lines_read::lines) {
    for (std::int64_t k = 0; k < count && left > 0 && *found_count < most_named; ++k) {
      line_request key;
      key.hash = hash_line(lines + k * static_cast<std::int64_t>(reader.line_length), reader.line_length).low;
      line_request* request = std::lower_bound(requests, end, key, by_hash);
      if (request == end || request->hash != key.hash || request->occurrence <= 0) continue;
      // With occurrence 3, the third line of the text brings it to 0 and is the one found; later
      // copies are passed over by the test above.
      if (--request->occurrence > 0) continue;
      found[(*found_count)++] = {key.hash, reader.next_record + k};
      --left;
    }
  }
  // The loop can stop before the end of the input, with a file still open.
  close_input_files(&reader.input);
  return got == lines_read::failed ? 1 : 0;
}

void name_found_lines(const name_collection& collection, const found_line* found, std::size_t count,
                      record_names* names) {
  // Needs the collection as compact_texts left it, sorted by hash.
  const text_entry* texts = collection.texts.items;
  for (std::size_t i = 0; i < count; ++i) {
    text_entry key;
    key.hash = found[i].hash;
    const text_entry* text = std::lower_bound(texts, texts + collection.count, key, sorts_before);
    if (text == texts + collection.count || text->hash != key.hash) continue;
    named_text named = named_of(*text);
    named.record = found[i].record;
    keep_lowest(names->foreign, &names->foreign_named, named);
  }
  // The new names may have gone in between the others, so the offsets are given out afresh.
  for (int k = 0; k < names->foreign_named; ++k) {
    names->foreign[k].text = static_cast<std::size_t>(k) * names->record_length;
  }
}

int locate_excess_lines(const check_settings& settings, const name_collection& collection, record_names* names,
                        run_failure* failure) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < collection.count; ++i) count += has_excess_to_find(collection.texts[i]) ? 1 : 0;
  heap_array<line_request> requests;
  if (!allocate(&requests, count)) {
    failed_for_memory(failure, check_memory_message);
    return 1;
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < collection.count; ++i) {
    const text_entry& text = collection.texts[i];
    // A text written twice and read five times is in excess from its third line, hence the count
    // plus one. The collection is sorted by hash, so the requests are too, as locate_lines needs.
    if (has_excess_to_find(text)) requests[at++] = {text.hash, static_cast<std::int64_t>(text.expected_count) + 1};
  }
  stream_range whole;
  whole.record_length = names->record_length;
  found_line found[most_named];
  int found_count = 0;
  if (locate_lines(settings, whole, names->record_length, requests.items, count, found, &found_count, failure) != 0) {
    return 1;
  }
  name_found_lines(collection, found, static_cast<std::size_t>(found_count), names);
  return 0;
}

// One forward pass is enough, since the foreign names are in record order. Names outside `range`
// are left as they are.
int fetch_foreign_texts(const check_settings& settings, const stream_range& range, record_names* names,
                        run_failure* failure) {
  if (names->foreign_named == 0) return 0;
  line_reader reader;
  if (!start_reading(settings, range, names->record_length, &reader, failure)) return 1;
  const char* lines = nullptr;
  std::int64_t count = 0;
  int next = 0;  // the first named line not yet found
  while (next < names->foreign_named && names->foreign[next].record < reader.next_record) ++next;
  lines_read got = lines_read::lines;
  while (next < names->foreign_named && (got = next_lines(&reader, &lines, &count, failure)) == lines_read::lines) {
    for (; next < names->foreign_named && names->foreign[next].record < reader.next_record + count; ++next) {
      named_text& named = names->foreign[next];
      const std::int64_t at = named.record - reader.next_record;
      // Lines handed out together lie in one file, so the place of the first gives the others by
      // their distance. The line number is counted from 1, the byte from 0.
      named.place = {reader.place.file, reader.place.record + at + 1,
                     reader.place.byte + at * file_line_length(reader)};
      std::memcpy(names->texts.items + named.text, lines + at * static_cast<std::int64_t>(reader.line_length),
                  names->record_length);
    }
  }
  close_input_files(&reader.input);
  return got == lines_read::failed ? 1 : 0;
}

int fetch_missing_texts(const check_settings& settings, record_names* names, run_failure* failure) {
  const std::size_t line_length = names->record_length + 2;
  // Each named record is generated by itself, as a part of one record; of a run, that is the
  // first.
  for (int k = 0; k < names->missing_named; ++k) {
    named_text& named = names->missing[k];
    generation_run run;
    if (!prepare_run_part(settings.recgen, named.record, named.record + 1, &run, failure,
                          static_cast<std::int64_t>(line_length))) {
      return 1;
    }
    const record_block block = next_block(&run);
    std::memcpy(names->texts.items + named.text, block.data, names->record_length);
  }
  return 0;
}

int name_records(const check_settings* settings, const check_result& result, record_names* names,
                 run_failure* failure) {
  // Naming reads the input again, which a pipe or standard input does not allow. That is reported
  // in *names and not as a failure.
  if (!result.rereadable) {
    names->unavailable = true;
    return 0;
  }
  const std::size_t record_length = static_cast<std::size_t>(result.record_length);
  stream_range whole;
  whole.record_length = record_length;
  name_collection collection;
  if (!choose_buckets(result, &collection)) {
    failed_for_memory(failure, check_memory_message);
    return 1;
  }
  if (collect_entries(*settings, whole, record_length, &collection, failure) != 0) return 1;
  bool needs_lines = false;
  if (!match_entries(&collection, result, record_length, names, &needs_lines)) {
    failed_for_memory(failure, check_memory_message);
    return 1;
  }
  // The order matters: locating excess lines can change which foreign lines are the lowest and
  // where their texts go, so the texts are fetched after it.
  if (needs_lines && locate_excess_lines(*settings, collection, names, failure) != 0) return 1;
  if (fetch_foreign_texts(*settings, whole, names, failure) != 0) return 1;
  return fetch_missing_texts(*settings, names, failure);
}

int find_command_line_hints(const check_settings& settings, const check_result& result, record_names* names,
                            run_failure* failure) {
  if (!names->named || result.records == 0) return 0;
  // Where the counts are exact, by them; else by the share in the texts
  // told apart.
  if (names->exact) {
    // True when less than 1 % of the lines are the command line's: of 5000 lines, 40 right ones
    // pass (4000 < 5000) and 50 do not.
    names->few_records = (result.records - names->foreign_lines) * 100 < result.records;
  } else if (names->sampled_lines >= 1000) {
    names->few_records = (names->sampled_lines - names->sampled_foreign) * 100 < names->sampled_lines;
  }
  if (!names->few_records) return 0;
  // The first lines, against the first records of the command line with
  // -r added or taken away.
  std::int64_t lines = result.records < 3 ? result.records : 3;
  if (lines > settings.recgen.record_count) lines = settings.recgen.record_count;
  if (lines == 0) return 0;
  line_reader reader;
  if (!start_reading(settings, stream_range{}, names->record_length, &reader, failure)) return 1;
  const char* first = nullptr;
  std::int64_t count = 0;
  const lines_read got = next_lines(&reader, &first, &count, failure);
  if (got == lines_read::failed) return 1;
  // The lines must be the very first of their file, with no bad line skipped before them, or they
  // would be compared with the wrong records.
  if (got == lines_read::lines && count >= lines && reader.place.record == 0) {
    run_settings toggled = settings.recgen;
    toggled.random_mode = !toggled.random_mode;
    generation_run run;
    if (!prepare_run_part(toggled, 0, lines, &run, failure, lines * static_cast<std::int64_t>(reader.line_length))) {
      return 1;
    }
    const record_block block = next_block(&run);
    const std::size_t size = static_cast<std::size_t>(lines) * reader.line_length;
    // Compares whole lines with their CR LF, so a single differing byte rules the hint out.
    if (block.record_count == lines && std::memcmp(block.data, first, size) == 0) {
      names->random_toggled = true;
      names->toggled_lines = lines;
    }
  }
  close_input_files(&reader.input);
  return 0;
}
