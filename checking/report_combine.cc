// checking/report_combine.cc: reccheck --combine: reports of partitions or of parts, as one check.
#include "checking/report_combine.h"

#include <cstring>
#include <map>

#include "checking/check_report.h"
#include "checking/check_result.h"
#include "checking/expected_records.h"
#include "checking/report_summary.h"
#include "command_line/decimal_reading.h"
#include "command_line/field_spec.h"
#include "system/system_io.h"

namespace {

// A report is a few lines; anything far larger is not one.
constexpr std::int64_t most_report_bytes = std::int64_t{64} << 20;

void write_message(const std::string& text) { write_all(2, text.data(), text.size()); }

// Writes "reccheck: TEXT\n" on standard error and returns `status`.
int complain(const std::string& text, int status) {
  write_message("reccheck: " + text + "\n");
  return status;
}

// The whole of the file at `path` in *text. False with the error number
// in *error.
bool read_whole_file(const char* path, std::string* text, int* error) {
  // Each way out after a successful open closes the descriptor: the read error, the size limit and
  // the end of the file.
  const int fd = open_input_file(path, error);
  if (fd < 0) return false;
  char block[65536];
  for (;;) {
    const std::int64_t got = read_some(fd, block, sizeof block, error);
    if (got < 0) {
      close_file(fd);
      return false;
    }
    if (got == 0) break;
    // The size is tested before the block is appended, so *text never grows past
    // most_report_bytes.
    if (static_cast<std::int64_t>(text->size()) + got > most_report_bytes) {
      close_file(fd);
      *error = 0;
      // With the text emptied, read_report_text finds none of the four figures and refuses it with
      // "no records: line", so the user gets a message about the content and not a system error.
      text->clear();
      return true;  // read as no report: the figures are not there
    }
    text->append(block, static_cast<std::size_t>(got));
  }
  close_file(fd);
  return true;
}

// Takes plain digits alone: an empty value, a sign or a trailing character is refused. A reading
// of saturated_value counts as too large, so a count that is accepted lies below it.
bool read_count(const std::string& value, std::int64_t* count) {
  if (value.empty() || !is_all_digits(value.c_str())) return false;
  *count = read_leading_digits(value.c_str());
  return *count < saturated_value;
}

// Needs exactly 32 lowercase hexadecimal digits; uppercase ones are refused. *sum is set only
// after the last digit has been read, so a bad value leaves it as it was.
bool read_checksum(const std::string& value, line_checksum* sum) {
  if (value.size() != 32) return false;
  std::uint64_t words[2] = {0, 0};
  for (std::size_t i = 0; i < 32; ++i) {
    const char c = value[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    // Digits 0 to 15 go to words[0] and 16 to 31 to words[1], the leading digit highest. A word
    // whose last two digits are "a1" and the rest zeros becomes 10, then 10 * 16 + 1 = 161.
    words[i / 16] = words[i / 16] << 4 | static_cast<std::uint64_t>(digit);
  }
  *sum = {words[0], words[1]};
  return true;
}

// The array from read_key_text is as large as the text, escapes and separators included, so the
// key is cut to the `size` bytes that were decoded.
bool read_key_value(const std::string& value, std::vector<char>* key) {
  heap_array<char> bytes;
  std::size_t size = 0;
  if (!read_key_text(value.c_str(), &bytes, &size)) return false;
  key->assign(bytes.items, bytes.items + size);
  return true;
}

// The key's columns of `key` ("record" or start:width ones) for records of
// `record_length`, in *keys. False for text that is neither, or columns
// past the record.
bool read_key_columns(const std::string& key, std::int64_t record_length, std::vector<field_spec>* keys) {
  keys->clear();
  // An empty *keys stands for the whole record from here on, as in key_size, place_key and
  // tally_command_line.
  if (key == "record") return true;
  std::size_t at = 0;
  // Columns are parted by single spaces: "1:10 21:5" gives "1:10", then `at` moves to 5 and gives
  // "21:5". Two spaces in a row make an empty column, which is refused.
  while (at < key.size()) {
    std::size_t end = key.find(' ', at);
    if (end == std::string::npos) end = key.size();
    const std::string column = key.substr(at, end - at);
    field_spec spec;
    run_failure refused;
    if (column.empty() || !read_field_spec(column.c_str(), static_cast<int>(record_length), &spec, &refused)) {
      return false;
    }
    keys->push_back(spec);
    at = end + 1;
  }
  // Empty text passes through the loop without a column. It must fail here, since an empty list
  // would otherwise be taken for the whole record.
  return !keys->empty();
}

// Bytes in a key with its columns joined: 1:10 and 21:5 make 15. read_report_text holds the first
// and last keys to this size, and tally_command_line sizes its key buffer by it.
std::size_t key_size(const std::vector<field_spec>& keys, std::int64_t record_length) {
  if (keys.empty()) return static_cast<std::size_t>(record_length);
  std::size_t size = 0;
  for (const field_spec& key : keys) size += static_cast<std::size_t>(key.width);
  return size;
}

// Used for messages; unlike write_key_text it puts no space between the key's columns.
std::string key_text(const std::vector<char>& key) {
  std::string text;
  for (const char c : key) {
    if (is_record_character(c)) {
      text += c;
    } else {
      constexpr const char* digits = "0123456789ABCDEF";
      // The cast keeps a byte above 127 from becoming a negative index where char is signed. Byte
      // 233 gives digits[14] and digits[9], written as \xE9.
      const unsigned byte = static_cast<unsigned char>(c);
      text += "\\x";
      text += digits[byte >> 4];
      text += digits[byte & 15];
    }
  }
  return text;
}

// Orders as unsigned bytes, and a key that is the beginning of a longer one sorts first: "AB"
// comes before "ABC". memcmp is passed over at size 0 because data() of an empty vector may be
// null.
int compare_bytes(const std::vector<char>& a, const std::vector<char>& b) {
  const std::size_t size = a.size() < b.size() ? a.size() : b.size();
  const int order = size == 0 ? 0 : std::memcmp(a.data(), b.data(), size);
  if (order != 0) return order;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string checksum_text(const line_checksum& sum) {
  char text[checksum_text_size];
  format_checksum(sum, text);
  return text;
}

std::string figures_text(std::int64_t records, const line_checksum& sum) {
  return std::to_string(records) + " records, checksum " + checksum_text(sum);
}

// `first` counts from 0 and the message from 1: first 100 with count 50 reads "records 101 to
// 150".
std::string part_text(const part_line& part) {
  return "part " + std::to_string(part.part) + "/" + std::to_string(part.parts) + " (records " +
         std::to_string(part.first + 1) + " to " + std::to_string(part.first + part.count) + ")";
}

// What kind of check made the report, for the message on a misfit.
std::string kind_text(const read_report& report) {
  // The part is tested first, so a report that has both a part and a sorted order is described by
  // its part.
  if (report.has_part)
    return "a check of part " + std::to_string(report.part.part) + "/" + std::to_string(report.part.parts);
  if (report.order_sorted) return "a check of the order (-s)";
  return "a check without -s or --part";
}

// The figures of the combined check, and what reccheck's report of it
// needs to write them.
struct combined {
  // Null until combine_reports sets it, after fit_reports has passed. note and the combining
  // functions read through it, so none of them may run earlier.
  check_settings* settings = nullptr;
  check_result result;
  std::vector<field_spec> keys;
  // Becomes 2 when add_up meets bad lines. Wrong order or wrong records are carried by
  // result.sorted and result.same_records instead, and combine_reports tests all of them together.
  int status = 0;
};

// A problem that the reports show (status 2), on standard error; none
// with -q.
void note(const combined& all, const std::string& text) {
  // Only writes the message. The caller has to record the failure in *all as well, or the exit
  // status will not show it, with or without -q.
  if (!all.settings->quiet) complain(text, 2);
}

// Sums the figures of every report into *all.
void add_up(const std::vector<read_report>& reports, combined* all) {
  // Duplicates summed here are those inside each report; combine_sorted adds the ones across
  // edges. It must therefore run first, and it also settles the record length that place_key
  // needs.
  check_result& result = all->result;
  for (const read_report& report : reports) {
    result.records += report.records;
    result.bytes += report.bytes;
    add_checksum(&result.checksum, report.checksum);
    // Empty partitions may carry length 0, so the first length that is not 0 is taken. fit_reports
    // has already refused reports whose lengths disagree.
    if (result.record_length == 0) result.record_length = report.record_length;
    result.duplicates += report.duplicates;
    result.sorted = result.sorted && report.sorted;
    if (!report.complete) {
      result.ended_in_bad_line = true;
      all->status = 2;
      note(*all, report.path + ": a bad line: its figures cover only the records before it (see its check)");
    }
    // bad_lines is -1 for a report without that line, so testing for more than 0 also keeps the -1
    // out of the sum.
    if (report.bad_lines > 0) {
      // Its records are the right lines; the bad ones are in its bytes.
      result.bad_lines += report.bad_lines;
      all->status = 2;
      note(*all, report.path + ": " + std::to_string(report.bad_lines) + " bad " +
                     (report.bad_lines == 1 ? "line" : "lines") + " (see its check)");
    }
  }
}

// A record of the combined report's length that holds `key` in the key's
// columns, so that reccheck's report writes it as the key.
void place_key(const combined& all, const std::vector<char>& key, heap_array<char>* record) {
  const std::size_t length = static_cast<std::size_t>(all.result.record_length);
  // Bytes outside the key's columns stay '-'. With length 10, columns 1:2 and 5:3 and key "ABCDE",
  // the record becomes "AB--CDE---".
  std::memset(record->items, '-', length);
  if (all.keys.empty()) {
    std::memcpy(record->items, key.data(), key.size() < length ? key.size() : length);
    return;
  }
  std::size_t at = 0;
  for (const field_spec& column : all.keys) {
    // Relies on the key holding as many bytes as the columns are wide together, which
    // read_report_text checks for each sorted report with records.
    std::memcpy(record->items + column.offset, key.data() + at, static_cast<std::size_t>(column.width));
    at += static_cast<std::size_t>(column.width);
  }
}

// The command line's records regenerated: their count and checksum, and
// with `starts` (the first keys of ranges in order) the same for each
// range [starts[g], starts[g + 1]), the first going down to any key.
struct range_tally {
  std::int64_t records = 0;
  line_checksum checksum;
};

// Without `starts` the run is tallied as a whole and *ranges is left untouched. With them each
// record is generated, its key extracted, and its line added both to its range and to *whole.
// False means that the run could not be prepared or tallied. Requires: `starts` in non-decreasing
// order, or the binary search picks wrong ranges.
bool tally_command_line(const check_settings& settings, const std::vector<field_spec>& keys,
                        const std::vector<std::vector<char>>& starts, range_tally* whole,
                        std::vector<range_tally>* ranges) {
  const run_settings& recgen = settings.recgen;
  if (starts.empty()) {
    run_failure failure;
    return tally_run(recgen, 0, recgen.record_count, &whole->records, &whole->checksum, nullptr, &failure);
  }
  ranges->assign(starts.size(), range_tally{});
  generation_run run;
  run_failure failure;
  if (!prepare_run_part(recgen, 0, recgen.record_count, &run, &failure)) return false;
  const std::size_t length = static_cast<std::size_t>(recgen.record_length);
  // The two bytes that end a line are part of the step between records and of what hash_line
  // covers.
  const std::size_t line_length = length + 2;
  std::vector<char> key(key_size(keys, recgen.record_length));
  // A block without records marks the end of the run.
  for (record_block block = next_block(&run); block.record_count > 0; block = next_block(&run)) {
    for (std::int64_t i = 0; i < block.record_count; ++i) {
      const char* line = block.data + static_cast<std::size_t>(i) * line_length;
      if (keys.empty()) {
        std::memcpy(key.data(), line, length);
      } else {
        std::size_t at = 0;
        for (const field_spec& column : keys) {
          std::memcpy(key.data() + at, line + column.offset, static_cast<std::size_t>(column.width));
          at += static_cast<std::size_t>(column.width);
        }
      }
      // The last range whose first key is at most the record's.
      std::size_t low = 1;
      // The search starts at 1, so a key below starts[0] still falls in range 0. With starts B, F,
      // K and key G: middle 2 (K) is above, so high = 2; middle 1 (F) is not, so low = 2; the
      // range is low - 1 = 1. Key A ends with low = 1, which is range 0.
      std::size_t high = starts.size();
      while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (compare_bytes(starts[middle], key) <= 0) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      range_tally& range = (*ranges)[low - 1];
      const line_checksum hash = hash_line(line, line_length);
      ++range.records;
      add_checksum(&range.checksum, hash);
      ++whole->records;
      add_checksum(&whole->checksum, hash);
    }
  }
  return true;
}

// Joins the paths as in a sentence: "a", "a and b", "a, b and c".
std::string names_of(const std::vector<read_report>& reports, const std::vector<std::size_t>& members) {
  std::string names;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) names += i + 1 == members.size() ? " and " : ", ";
    names += reports[members[i]].path;
  }
  return names;
}

// Partitions: with -s reports the order across each edge and the
// duplicates there; with the command line the sums compared with its
// records', and with -s those of each partition's key range.
int combine_sorted(const std::vector<read_report>& reports, combined* all) {
  // Returns 1 when memory or the regenerated run failed, after a message. A failed check still
  // returns 0 and is left in result.sorted and result.same_records.
  check_result& result = all->result;
  std::vector<std::size_t> filled;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    // Partitions without records have no keys, so they are left out and an edge joins the nearest
    // two that do have records.
    if (reports[i].records > 0) filled.push_back(i);
    if (!reports[i].sorted) note(*all, reports[i].path + ": not sorted (see its check)");
  }
  // Speaks of the edges between partitions, not of the order inside them. A partition unsorted
  // within clears result.sorted in add_up, yet the key ranges may still be usable.
  bool edges_in_order = true;
  // Groups of partitions whose edges hold one key on both sides: the
  // records of that key may lie on either side.
  std::vector<std::vector<std::size_t>> groups;
  // Without check_order no groups are made, `starts` stays empty, and the command line is compared
  // by the sums of the whole alone.
  for (std::size_t j = 0; j < filled.size() && all->settings->check_order; ++j) {
    const read_report& report = reports[filled[j]];
    if (j == 0) {
      groups.push_back({filled[j]});
      continue;
    }
    const read_report& before = reports[filled[j - 1]];
    const int order = compare_bytes(before.last_key, report.first_key);
    if (order == 0) {
      // Equal keys across an edge are one more record with its predecessor's key, which neither
      // report could count. Where partition 1 ends and partition 2 begins with K, that adds one
      // duplicate and puts both in one group.
      ++result.duplicates;
      groups.back().push_back(filled[j]);
      continue;
    }
    // The partition still opens a group of its own below, so that later edges go on being checked
    // and reported.
    if (order > 0) {
      edges_in_order = false;
      result.sorted = false;
      note(*all, report.path + ": its first key sorts before the last key of " + before.path + " (" +
                     key_text(report.first_key) + " < " + key_text(before.last_key) + ")");
    }
    groups.push_back({filled[j]});
  }
  if (!filled.empty() && all->settings->check_order) {
    // The combined report shows the first key of the first partition with records and the last key
    // of the last one. With no records at all these lines stay unallocated, and
    // write_summary_lines then leaves the keys out.
    if (!allocate(&result.first_line, static_cast<std::size_t>(result.record_length)) ||
        !allocate(&result.last_line, static_cast<std::size_t>(result.record_length))) {
      return complain("Insufficient memory!", 1);
    }
    place_key(*all, reports[filled.front()].first_key, &result.first_line);
    place_key(*all, reports[filled.back()].last_key, &result.last_line);
  }
  // With nothing to compare against, the order and the sums are the whole check, and same_records
  // keeps its initial value.
  if (!all->settings->has_command_line) return 0;
  std::vector<std::vector<char>> starts;
  starts.reserve(groups.size());
  for (const std::vector<std::size_t>& group : groups) starts.push_back(reports[group.front()].first_key);
  // Good edges do not prove that the starts ascend when a partition is unsorted within. One that
  // runs from M to C, followed by one that starts with D, has the edge C < D in order but the
  // starts M > D, which would mislead the binary search.
  for (std::size_t g = 1; g < starts.size(); ++g) {
    if (compare_bytes(starts[g - 1], starts[g]) > 0) edges_in_order = false;
  }
  // Empty starts also skip the second pass, leaving `ranges` empty, so that the message on the
  // totals stands without any per range.
  if (!edges_in_order) starts.clear();  // no ranges to tally by
  // The sums first, in the run's blocks; the records by their keys only
  // where the sums differ. Against reccheck -j1 -s of the whole on 5
  // million records of 30 characters (medians of 7 runs side by side):
  // the sums alone take 0.27 of its time, with the key tallies 1.16.
  range_tally whole;
  std::vector<range_tally> ranges;
  const std::vector<std::vector<char>> none;
  // Passing `none` asks for the totals alone, so `ranges` stays empty in this pass.
  if (!tally_command_line(*all->settings, all->keys, none, &whole, &ranges)) {
    return complain("Insufficient memory!", 1);
  }
  const bool same = result.records == whole.records && result.checksum == whole.checksum;
  if (!same && !starts.empty()) {
    range_tally again;
    // This pass is for `ranges`; the totals in `again` are not used, as `whole` already holds
    // them.
    if (!tally_command_line(*all->settings, all->keys, starts, &again, &ranges)) {
      return complain("Insufficient memory!", 1);
    }
  }
  result.expected_records = whole.records;
  result.expected_checksum = whole.checksum;
  const bool all_there = result.records == whole.records && result.checksum == whole.checksum;
  // Bad lines rule out "same records" even when the sums of the good lines agree. In that case the
  // next line returns without a message, since add_up has already reported the bad lines.
  result.same_records = !result.ended_in_bad_line && result.bad_lines == 0 && all_there;
  if (all_there) return 0;
  note(*all, "not the records of the command line: " + figures_text(result.records, result.checksum) +
                 "; the command line writes " + figures_text(whole.records, whole.checksum));
  // groups[g] and ranges[g] match by index, because starts[g] came from groups[g]. When no ranges
  // were tallied the loop does not run.
  for (std::size_t g = 0; g < ranges.size(); ++g) {
    range_tally held;
    for (const std::size_t member : groups[g]) {
      held.records += reports[member].records;
      add_checksum(&held.checksum, reports[member].checksum);
    }
    // Ranges that agree are passed over in silence, which narrows the messages down to the
    // partitions that differ.
    if (held.records == ranges[g].records && held.checksum == ranges[g].checksum) continue;
    const bool first = g == 0;
    const bool last = g + 1 == starts.size();
    std::string range = "of every key";
    // The upper key belongs to the next range. With starts B, F, K the texts are "up to key F",
    // "from key F to key K" and "from key K on", and a record with key K counts in the third. The
    // first names no lower key because it also takes records below B.
    if (first && !last) range = "up to key " + key_text(starts[g + 1]);
    if (!first && last) range = "from key " + key_text(starts[g]) + " on";
    if (!first && !last) range = "from key " + key_text(starts[g]) + " to key " + key_text(starts[g + 1]);
    std::string message = names_of(reports, groups[g]);
    message += groups[g].size() == 1 ? " holds " : " hold ";
    message += figures_text(held.records, held.checksum);
    message += "; the command line writes ";
    message += figures_text(ranges[g].records, ranges[g].checksum);
    message += " ";
    message += range;
    note(*all, message);
  }
  return 0;
}

// Parts of one run: every part once, each the command line's. Of the
// parts without a report (N may be far more than the reports), the first
// most_missing_named are named, and the rest counted.
void combine_parts(const std::vector<read_report>& reports, combined* all) {
  constexpr std::int64_t most_missing_named = 10;
  // The number of parts and the record count can be taken from the first report because misfit has
  // refused reports that differ in them.
  const part_line& model = reports.front().part;
  // The map's ascending order lets the loop below walk the gaps between part numbers. emplace
  // keeps the first report of a part, which the message on a repeated one names.
  std::map<int, std::size_t> seen;  // part: its first report
  bool every_part_same = true;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const read_report& report = reports[i];
    const auto [first, added] = seen.emplace(report.part.part, i);
    if (!added)
      note(*all, report.path + ": " + part_text(report.part) + " again, as in " + reports[first->second].path);
    // A report without a "same records:" line has -1 here and is not counted as different.
    if (report.same_records == 0) {
      every_part_same = false;
      note(*all, report.path + ": " + part_text(report.part) + ": not the command line's records (see its check)");
    }
  }
  std::int64_t missing = 0;
  int next = 0;  // the first part not yet looked at
  // Handles the parts from `next` up to but not including `end`; the caller then moves `next` past
  // the part it has seen.
  const auto note_missing_before = [&](int end) {
    for (int r = next; r < end; ++r, ++missing) {
      if (missing >= most_missing_named) {
        // Adds the rest of the gap in one step, so a huge part count costs no long loop. With
        // parts 0 and 500 of 1000 reported, 1 to 10 are named, 11 to 499 add 489, and 501 to 999
        // add 499: 998 missing, 988 of them unnamed.
        missing += end - r;
        break;
      }
      part_line absent = model;
      absent.part = r;
      const record_range range = part_range(model.record_count, r, model.parts);
      absent.first = range.first;
      absent.count = range.count;
      note(*all, part_text(absent) + ": no report");
    }
  };
  for (const auto& [part, report] : seen) {
    note_missing_before(part);
    next = part + 1;
  }
  // Covers the gap after the highest part reported, which the loop over `seen` does not reach.
  note_missing_before(model.parts);
  if (missing > most_missing_named) {
    note(*all, std::to_string(missing - most_missing_named) + " more parts of " + std::to_string(model.parts) +
                   " have no report");
  }
  // A repeated part makes `seen` smaller than the reports. It must fail even with nothing missing,
  // since its records have been summed twice.
  const bool every_part_once = missing == 0 && seen.size() == reports.size();
  all->result.same_records =
      every_part_once && every_part_same && !all->result.ended_in_bad_line && all->result.bad_lines == 0;
}

// Reads every report; false after a message for one that can't be read.
bool read_reports(const check_settings& settings, std::vector<read_report>* reports) {
  for (int i = 0; i < settings.file_count; ++i) {
    const char* path = settings.files[static_cast<std::size_t>(i)];
    std::string text;
    int error = 0;
    if (!read_whole_file(path, &text, &error)) {
      complain(std::string(path) + ": " + system_error_text(error), 1);
      return false;
    }
    read_report report;
    std::string why;
    if (!read_report_text(path, text, &report, &why)) {
      complain(std::string(path) + ": not a report of reccheck: " + why, 1);
      return false;
    }
    // The order of the command line is kept, and combine_sorted depends on it to know which
    // partitions are neighbours.
    reports->push_back(std::move(report));
  }
  return true;
}

// Checks that the reports fit together and the command line, and reads
// their key. False after a message.
bool fit_reports(const check_settings& settings, const std::vector<read_report>& reports, combined* all) {
  const read_report* model = &reports.front();
  for (const read_report& report : reports) {
    // Settles on the first report with a record length. misfit lets length 0 fit any other, so
    // with lengths 0, 30 and 40 a comparison against the first would pass them all, while one
    // against 30 catches the 40.
    if (model->record_length == 0) model = &report;
  }
  for (const read_report& report : reports) {
    const std::string why = misfit(*model, report);
    if (!why.empty()) {
      complain(model->path + " and " + report.path + " do not fit together: " + why, 1);
      return false;
    }
  }
  if (settings.has_command_line) {
    for (const read_report& report : reports) {
      if (report.record_length != 0 && report.record_length != settings.recgen.record_length) {
        complain(report.path + ": records of " + std::to_string(report.record_length) +
                     " characters; recgen's arguments write " + std::to_string(settings.recgen.record_length),
                 1);
        return false;
      }
      if (report.has_part && report.part.record_count != settings.recgen.record_count) {
        complain(report.path + ": a part of " + std::to_string(report.part.record_count) +
                     " records; recgen's arguments write " + std::to_string(settings.recgen.record_count),
                 1);
        return false;
      }
    }
  }
  // Reports of empty partitions made without -l hold no record length.
  std::int64_t length = model->record_length;
  // With no length known from anywhere, the largest one allowed serves as the limit for the key's
  // columns.
  if (length == 0) length = settings.has_command_line ? settings.recgen.record_length : max_record_length;
  if (model->order_sorted) read_key_columns(model->key, length, &all->keys);
  return true;
}

}  // namespace

bool read_report_text(const std::string& path, const std::string& text, read_report* report, std::string* why) {
  *report = read_report{};
  report->path = path;
  // Marks which of the required figures were read. A line that occurs twice overwrites the first
  // value, and one that cannot be read ends the reading at once.
  bool has[4] = {false, false, false, false};  // records, record length, bytes, checksum
  bool has_first = false;
  bool has_last = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack its newline.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = line.find(": ");
    // The split is at the first ": ", so "record length: 30" gives the name "record length" and
    // the value "30". Lines without one are passed over.
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    const std::string value = line.substr(colon + 2);
    bool good = true;
    if (name == "records") {
      good = has[0] = read_count(value, &report->records);
    } else if (name == "record length") {
      good = has[1] = read_count(value, &report->record_length);
    } else if (name == "bytes") {
      good = has[2] = read_count(value, &report->bytes);
    } else if (name == "checksum") {
      good = has[3] = read_checksum(value, &report->checksum);
    } else if (name == "complete") {
      // Matches on the first two characters, so text after the "no" is allowed here, unlike in the
      // "sorted" line.
      report->complete = value.compare(0, 2, "no") != 0;
    } else if (name == "sorted") {
      report->sorted = value != "no";
    } else if (name == "duplicates") {
      good = read_count(value, &report->duplicates);
    } else if (name == "bad lines") {
      good = read_count(value, &report->bad_lines);
    } else if (name == "same records") {
      report->same_records = value == "yes" ? 1 : 0;
    } else if (name == "part") {
      good = report->has_part = read_part_line(value.c_str(), &report->part);
    } else if (name == "order") {
      report->order_sorted = value == "sorted";
    } else if (name == "key") {
      report->key = value;
    } else if (name == "first key") {
      good = has_first = read_key_value(value, &report->first_key);
    } else if (name == "last key") {
      good = has_last = read_key_value(value, &report->last_key);
    }
    if (!good) {
      *why = "its " + name + ": line cannot be read";
      return false;
    }
  }
  static constexpr const char* figures[4] = {"records", "record length", "bytes", "checksum"};
  for (int i = 0; i < 4; ++i) {
    if (!has[i]) {
      *why = std::string("no ") + figures[i] + ": line";
      return false;
    }
  }
  if (report->record_length > max_record_length) {
    *why = "its record length: line cannot be read";
    return false;
  }
  // The bytes of a report's bad lines are in its bytes, besides its records'.
  const bool bad = report->bad_lines > 0;
  // The division comes first so that the products below cannot overflow. Each record takes its
  // length plus 2 bytes: 1000 records of 30 characters must have exactly 32000 bytes, or at least
  // that many when there are bad lines.
  if (report->records > saturated_value / (report->record_length + 2) ||
      (bad ? report->bytes < report->records * (report->record_length + 2)
           : report->bytes != report->records * (report->record_length + 2))) {
    *why = "its bytes are not its records' lines";
    return false;
  }
  if (!report->order_sorted) return true;
  std::vector<field_spec> keys;
  if (report->record_length > 0 && !read_key_columns(report->key, report->record_length, &keys)) {
    *why = "its key: line cannot be read";
    return false;
  }
  // An empty partition has no first or last record, so its report is accepted without key lines.
  if (report->records > 0) {
    const std::size_t size = key_size(keys, report->record_length);
    if (!has_first || !has_last || report->first_key.size() != size || report->last_key.size() != size) {
      *why = "a sorted report with records needs first key: and last key: lines of its key";
      return false;
    }
  }
  return true;
}

// Gives the first difference found: kind, record length, key, run, then the records of the part.
// The arguments are not interchangeable, as the last test looks at b's part only.
std::string misfit(const read_report& a, const read_report& b) {
  if (a.has_part != b.has_part || a.order_sorted != b.order_sorted) return kind_text(a) + " and " + kind_text(b);
  // Length 0 comes from an empty partition and fits any other.
  if (a.record_length != b.record_length && a.record_length != 0 && b.record_length != 0) {
    return "records of " + std::to_string(a.record_length) + " and " + std::to_string(b.record_length) + " characters";
  }
  if (a.order_sorted && a.key != b.key) return "key " + a.key + " and key " + b.key;
  if (a.has_part && (a.part.parts != b.part.parts || a.part.record_count != b.part.record_count)) {
    return "parts of " + std::to_string(a.part.parts) + " and " + std::to_string(b.part.parts) + " of runs of " +
           std::to_string(a.part.record_count) + " and " + std::to_string(b.part.record_count) + " records";
  }
  if (a.has_part) {
    // The records that b claims must be those that part_range gives for its part number in a's
    // run, so a report with an altered or foreign range is refused.
    const record_range range = part_range(a.part.record_count, b.part.part, b.part.parts);
    if (range.first != b.part.first || range.count != b.part.count) {
      return b.path + "'s records are not those of its part";
    }
  }
  return "";
}

// The reports are read and fitted before *settings is changed or the output opened. add_up comes
// before either way of combining, because both build on its sums.
int combine_reports(check_settings* settings) {
  std::vector<read_report> reports;
  if (!read_reports(*settings, &reports)) return 1;
  combined all;
  if (!fit_reports(*settings, reports, &all)) return 1;
  all.settings = settings;
  all.settings->combine = false;
  // From here the reports decide the order and key settings, so that the combined report carries
  // the same order and key lines and can itself be combined.
  all.settings->check_order = reports.front().order_sorted;
  // One item more than the columns keeps the request above zero when the key is the whole record.
  if (!allocate(&all.settings->keys, all.keys.size() + 1)) return complain("Insufficient memory!", 1);
  for (std::size_t i = 0; i < all.keys.size(); ++i) all.settings->keys[i] = all.keys[i];
  all.settings->key_count = static_cast<int>(all.keys.size());
  // The report's file is made only once the reports are known to combine.
  report_output output;
  run_failure failure;
  if (!open_report_output(*settings, &output, &failure)) {
    write_failure(failure);
    return 1;
  }
  add_up(reports, &all);
  // When all the partitions are empty and were checked without -l, recgen's arguments are the one
  // source left for the length.
  if (all.result.record_length == 0 && settings->has_command_line) {
    all.result.record_length = settings->recgen.record_length;
  }
  int status = 0;
  if (reports.front().has_part) {
    combine_parts(reports, &all);
  } else {
    status = combine_sorted(reports, &all);
  }
  // Reached after combine_sorted has written its own message; no figures are written then.
  if (status == 1) return close_report_output(&output, 1);
  if (!begin_report_output(&output, &failure)) {
    write_failure(failure);
    return close_report_output(&output, 1);
  }
  report_stream out{output.fd};
  // With -q the figures are left out on standard output but still written to a file.
  if (!(settings->quiet && !output.is_file) && !write_figures(&out, *all.settings, all.result)) {
    complain(std::string(output.name) + ": " + system_error_text(out.error), 1);
    return close_report_output(&output, 1);
  }
  const bool good = all.status == 0 && all.result.sorted && all.result.same_records && !all.result.ended_in_bad_line;
  return close_report_output(&output, good ? 0 : 2);
}
