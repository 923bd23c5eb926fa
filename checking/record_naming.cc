// checking/record_naming.cc: the records that the input lacks and the lines that it has too many of, by name.
#include "checking/record_naming.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "checking/expected_records.h"
#include "checking/input_files.h"
#include "checking/line_checksum.h"
#include "system/system_io.h"

namespace {

// What name_collection::chosen says of a bucket.
constexpr std::uint8_t chosen = 1;
constexpr std::uint8_t given_up = 2;  // chosen, and more of its lines came than there was room for
constexpr std::uint8_t quiet = 3;     // its tallies agree: its input lines are only counted

// The right lines of a range, read again, with the bad lines skipped as
// the first check skipped them.
struct line_reader {
  input_files input;
  std::size_t line_length = 0;
  std::int64_t next_record = 0;  // of the stream, for the lines handed out next
  line_place place;              // of those lines: record from 0 here
  std::int64_t pending = 0;      // lines handed out and not yet consumed
  bool in_bad_line = false;
  bad_stretch stretch;
  // A line that goes on into the next file, as the first check reads it.
  bool may_carry = false;
  heap_array<char> carry;
  bool carrying = false;
  std::int64_t carry_left = 0;
};

// True when no file follows the open one that a line may go on into.
bool in_last_file(const line_reader& reader) {
  return !reader.may_carry || reader.input.current + 1 >= reader.input.path_count;
}

// As the first check: once the bytes of the earlier files are taken, and
// no bad line goes on, the places are the open file's.
void note_taken(line_reader* reader, std::size_t size) {
  if (!reader->carrying) return;
  reader->carry_left -= static_cast<std::int64_t>(size);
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
  reader->place.byte += static_cast<std::int64_t>(taken) - (input->lf_lines ? count_line_ends(bytes, taken) : 0);
  if (ended || (input->file_ended && unread_size(*input) == 0 && in_last_file(*reader))) {
    reader->in_bad_line = false;
    reader->place.record += 1;
  }
  note_taken(reader, taken);
  return !reader->in_bad_line;
}

enum class lines_read { lines, end, failed };

// A line's length in its file: with -t, without the CR added.
std::int64_t file_line_length(const line_reader& reader) {
  return static_cast<std::int64_t>(reader.line_length) - (reader.input.lf_lines ? 1 : 0);
}

bool read_failure(const input_error& error, run_failure* failure) {
  return failed(failure, 1, "reccheck: %s: %s\n", input_name(error.path), system_error_text(error.error));
}

bool start_reading(const check_settings& settings, const stream_range& range, std::size_t record_length,
                   line_reader* reader, run_failure* failure) {
  if (!prepare_input_files(settings.files.items, settings.file_count, input_read_bytes, &reader->input,
                           settings.lf_lines)) {
    return failed_for_memory(failure, "reccheck: Insufficient memory!\n");
  }
  reader->line_length = record_length + 2;
  reader->next_record = range.first_record;
  reader->may_carry = range.size < 0 && !settings.files_end_lines && settings.file_count > 1;
  if (reader->may_carry && !allocate(&reader->carry, max_check_record_length + 2)) {
    return failed_for_memory(failure, "reccheck: Insufficient memory!\n");
  }
  input_error error;
  if (!open_range(&reader->input, range.first_file, range.first_byte, range.size, &error)) {
    return read_failure(error, failure);
  }
  if (reader->input.fd >= 0) {
    reader->place = {reader->input.paths[reader->input.current],
                     range.first_byte / static_cast<std::int64_t>(reader->line_length), range.first_byte};
  }
  return true;
}

// The next whole lines at hand, in *lines and *count.
lines_read next_lines(line_reader* reader, const char** lines, std::int64_t* count, run_failure* failure) {
  input_files* input = &reader->input;
  consume(input, static_cast<std::size_t>(reader->pending) * reader->line_length);
  reader->next_record += reader->pending;
  reader->place.record += reader->pending;
  reader->place.byte += reader->pending * file_line_length(*reader);
  note_taken(reader, static_cast<std::size_t>(reader->pending) * reader->line_length);
  reader->pending = 0;
  for (;;) {
    if (input->fd < 0) return lines_read::end;
    if (reader->in_bad_line) skip_bad_line(reader);
    const std::size_t at_hand = unread_size(*input);
    const bool last = in_last_file(*reader);
    if (!reader->in_bad_line && at_hand > 0) {
      const shape_scan scan =
          scan_lines(unread_bytes(*input), at_hand, reader->line_length - 2, input->file_ended && last);
      if (scan.whole_lines > 0) {
        // A line that began in an earlier file is handed out alone.
        reader->pending = reader->carrying ? 1 : static_cast<std::int64_t>(scan.whole_lines);
        *lines = unread_bytes(*input);
        *count = reader->pending;
        return lines_read::lines;
      }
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
      if (left > 0) std::memcpy(reader->carry.items, unread_bytes(*input), left);
      if (!last && !reader->carrying && (left > 0 || reader->in_bad_line)) {
        reader->carrying = true;
        reader->carry_left = 0;
      }
      if (left > 0) reader->carry_left = static_cast<std::int64_t>(left);
      if (!open_next_file(input, &error)) {
        close_input_files(input);
        if (error.error == 0) return lines_read::end;
        read_failure(error, failure);
        return lines_read::failed;
      }
      if (left > 0) {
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

std::size_t bucket_of_entry(const line_entry& entry) {
  return static_cast<std::size_t>(entry.hash >> (64 - bucket_bits));
}

// Adds `entry`, or, where the entries are full, gives its bucket up.
void add_entry(name_collection* collection, heap_array<line_entry>* entries, std::size_t* count, line_entry entry) {
  if (*count < entries->size) {
    (*entries)[(*count)++] = entry;
    return;
  }
  collection->chosen[bucket_of_entry(entry)] = given_up;
  collection->every_bucket = false;
}

// The room kept for the lines of one side in a chosen bucket: their mean
// and eight standard deviations more (hashes spread lines evenly).
std::size_t room_for(std::int64_t lines) {
  const double mean = static_cast<double>(lines) / static_cast<double>(bucket_count);
  return static_cast<std::size_t>(mean + 8 * std::sqrt(mean)) + 16;
}

// Collects the lines in chosen buckets of `count` lines from `lines`, the
// first of which is line or record `first`.
void collect_lines(name_collection* collection, const char* lines, std::size_t line_length, std::int64_t count,
                   std::int64_t first, bool input) {
  for (std::int64_t i = 0; i < count; ++i, lines += line_length) {
    const line_checksum hash = hash_line(lines, line_length);
    const std::uint8_t state = collection->chosen[bucket_of(hash)];
    if (state == quiet && input) ++collection->quiet_lines;
    if (state != chosen) continue;
    const line_entry entry{hash.low, first + i};
    if (input) {
      add_entry(collection, &collection->input, &collection->input_count, entry);
    } else {
      add_entry(collection, &collection->expected, &collection->expected_count, entry);
    }
  }
}

bool sorts_before(const line_entry& a, const line_entry& b) {
  return a.hash != b.hash ? a.hash < b.hash : a.record < b.record;
}

// Keeps `candidate` among the first most_named of *named by record number.
void keep_lowest(named_text* named, int* count, const named_text& candidate) {
  int at = *count < most_named ? *count : most_named;
  if (at == most_named && named[most_named - 1].record <= candidate.record) return;
  if (*count < most_named) ++*count;
  while (at > 0 && named[at - 1].record > candidate.record) {
    if (at < most_named) named[at] = named[at - 1];
    --at;
  }
  named[at] = candidate;
}

// Joins the records in runs[0, count), sorted, that follow each other into
// runs, and keeps the lowest of them among *named, which holds the
// other missing records.
void join_runs(const std::int64_t* records, std::size_t count, record_names* names) {
  named_text kept[most_named];
  int kept_count = names->missing_named;
  std::copy(names->missing, names->missing + kept_count, kept);
  names->missing_named = 0;
  int next_kept = 0;
  std::size_t i = 0;
  while (names->missing_named < most_named && (i < count || next_kept < kept_count)) {
    if (i < count && (next_kept == kept_count || records[i] < kept[next_kept].record)) {
      named_text run;
      run.record = records[i];
      run.expected_count = 1;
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

}  // namespace

bool choose_buckets(const check_result& result, name_collection* collection) {
  if (!allocate(&collection->chosen, bucket_count) || !allocate(&collection->input, most_entries) ||
      !allocate(&collection->expected, most_entries)) {
    return false;
  }
  const std::size_t input_room = room_for(result.records);
  const std::size_t expected_room = room_for(result.expected_records);
  std::size_t taken = 0;
  for (std::size_t bucket = 0; bucket < result.tallies.size; ++bucket) {
    const bucket_tally tally = result.tallies[bucket];
    if (tally == 0) {
      collection->chosen[bucket] = quiet;
      continue;
    }
    if ((taken + 1) * input_room <= most_entries && (taken + 1) * expected_room <= most_entries) {
      collection->chosen[bucket] = chosen;
      ++taken;
      continue;
    }
    collection->every_bucket = false;
    const std::int64_t more = count_difference(tally);
    collection->foreign_at_least += more > 0 ? more : (more == 0 ? 1 : 0);
    collection->missing_at_least += more < 0 ? -more : (more == 0 ? 1 : 0);
  }
  return true;
}

int collect_entries(const check_settings& settings, const stream_range& range, std::size_t record_length,
                    name_collection* collection, run_failure* failure) {
  line_reader reader;
  if (!start_reading(settings, range, record_length, &reader, failure)) return 1;
  const char* lines = nullptr;
  std::int64_t count = 0;
  lines_read got;
  while ((got = next_lines(&reader, &lines, &count, failure)) == lines_read::lines) {
    collect_lines(collection, lines, reader.line_length, count, reader.next_record, true);
  }
  if (got == lines_read::failed) return 1;

  std::int64_t first = 0;
  std::int64_t end = 0;
  expected_part(settings, range, record_length, &first, &end);
  if (first >= end) return 0;
  generation_run run;
  if (!prepare_run_part(settings.recgen, first, end, &run, failure)) return 1;
  for (record_block block = next_block(&run); block.record_count > 0; block = next_block(&run)) {
    collect_lines(collection, block.data, reader.line_length, block.record_count, block.first_record, false);
  }
  return 0;
}

void merge_collections(name_collection* earlier, const name_collection& later) {
  for (std::size_t i = 0; i < later.input_count; ++i)
    add_entry(earlier, &earlier->input, &earlier->input_count, later.input[i]);
  for (std::size_t i = 0; i < later.expected_count; ++i) {
    add_entry(earlier, &earlier->expected, &earlier->expected_count, later.expected[i]);
  }
  for (std::size_t bucket = 0; bucket < bucket_count; ++bucket) {
    if (later.chosen[bucket] == given_up) earlier->chosen[bucket] = given_up;
  }
  earlier->every_bucket = earlier->every_bucket && later.every_bucket;
  earlier->quiet_lines += later.quiet_lines;
}

bool match_entries(name_collection* collection, std::size_t record_length, record_names* names) {
  names->named = true;
  names->record_length = record_length;
  heap_array<std::int64_t> lone;  // missing records whose text the command line writes once
  if (!allocate(&names->texts, std::size_t{2} * most_named * record_length) ||
      !allocate(&lone, collection->expected_count + 1)) {
    return false;
  }
  std::size_t lone_count = 0;
  line_entry* input = collection->input.items;
  line_entry* expected = collection->expected.items;
  const std::size_t input_count = collection->input_count;
  const std::size_t expected_count = collection->expected_count;
  std::sort(input, input + input_count, sorts_before);
  std::sort(expected, expected + expected_count, sorts_before);
  const std::uint8_t* state = collection->chosen.items;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < input_count || j < expected_count) {
    const std::uint64_t hash = i == input_count      ? expected[j].hash
                               : j == expected_count ? input[i].hash
                                                     : std::min(input[i].hash, expected[j].hash);
    std::size_t in = 0;
    while (i + in < input_count && input[i + in].hash == hash) ++in;
    std::size_t out = 0;
    while (j + out < expected_count && expected[j + out].hash == hash) ++out;
    if (state[static_cast<std::size_t>(hash >> (64 - bucket_bits))] == given_up) {
      i += in;
      j += out;
      continue;
    }
    names->sampled_lines += static_cast<std::int64_t>(in);
    if (in > out) names->sampled_foreign += static_cast<std::int64_t>(in - out);
    named_text text;
    text.input_count = static_cast<std::int64_t>(in);
    text.expected_count = static_cast<std::int64_t>(out);
    text.lowest_record = out > 0 ? expected[j].record : -1;
    if (in > out) {
      // The lines beyond the command line's count, in the input's order.
      text.record = input[i + out].record;
      names->foreign_lines += static_cast<std::int64_t>(in - out);
      keep_lowest(names->foreign, &names->foreign_named, text);
    } else if (out > in) {
      text.record = expected[j].record;
      names->missing_records += static_cast<std::int64_t>(out - in);
      if (out == 1) {
        lone[lone_count++] = text.record;
      } else {
        keep_lowest(names->missing, &names->missing_named, text);
      }
    }
    i += in;
    j += out;
  }
  std::sort(lone.items, lone.items + lone_count);
  join_runs(lone.items, lone_count, names);
  names->exact = collection->every_bucket;
  names->quiet_lines = collection->quiet_lines;
  names->foreign_lines += collection->foreign_at_least;
  names->missing_records += collection->missing_at_least;
  for (int k = 0; k < names->foreign_named; ++k) names->foreign[k].text = static_cast<std::size_t>(k) * record_length;
  for (int k = 0; k < names->missing_named; ++k) {
    names->missing[k].text = static_cast<std::size_t>(most_named + k) * record_length;
  }
  return true;
}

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
  if (!result.rereadable) {
    names->unavailable = true;
    return 0;
  }
  const std::size_t record_length = static_cast<std::size_t>(result.record_length);
  stream_range whole;
  whole.record_length = record_length;
  name_collection collection;
  if (!choose_buckets(result, &collection)) {
    failed_for_memory(failure, "reccheck: Insufficient memory!\n");
    return 1;
  }
  if (collect_entries(*settings, whole, record_length, &collection, failure) != 0) return 1;
  if (!match_entries(&collection, record_length, names)) {
    failed_for_memory(failure, "reccheck: Insufficient memory!\n");
    return 1;
  }
  if (fetch_foreign_texts(*settings, whole, names, failure) != 0) return 1;
  return fetch_missing_texts(*settings, names, failure);
}

int find_command_line_hints(const check_settings& settings, const check_result& result, record_names* names,
                            run_failure* failure) {
  if (!names->named || result.records == 0) return 0;
  // Where the counts are exact, by them; else by the share in the lines
  // collected, the lines of the buckets that agree being records of the
  // command line.
  if (names->exact) {
    names->few_records = (result.records - names->foreign_lines) * 100 < result.records;
  } else if (names->sampled_lines >= 1000) {
    const double share =
        static_cast<double>(names->sampled_lines - names->sampled_foreign) / static_cast<double>(names->sampled_lines);
    const double records =
        share * static_cast<double>(result.records - names->quiet_lines) + static_cast<double>(names->quiet_lines);
    names->few_records = records * 100 < static_cast<double>(result.records);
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
  if (got == lines_read::lines && count >= lines && reader.place.record == 0) {
    run_settings toggled = settings.recgen;
    toggled.random_mode = !toggled.random_mode;
    generation_run run;
    if (!prepare_run_part(toggled, 0, lines, &run, failure, lines * static_cast<std::int64_t>(reader.line_length))) {
      return 1;
    }
    const record_block block = next_block(&run);
    const std::size_t size = static_cast<std::size_t>(lines) * reader.line_length;
    if (block.record_count == lines && std::memcmp(block.data, first, size) == 0) {
      names->random_toggled = true;
      names->toggled_lines = lines;
    }
  }
  close_input_files(&reader.input);
  return 0;
}
