// checking/report_combine.h: reccheck --combine: reports of partitions or of parts, as one check.
#ifndef RECGEN_CHECKING_REPORT_COMBINE_H_
#define RECGEN_CHECKING_REPORT_COMBINE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checking/check_settings.h"
#include "checking/line_checksum.h"
#include "checking/part_check.h"

// What a report says, read back from its "name: value" lines (names it
// does not know are passed over).
struct read_report {
  std::string path;
  std::int64_t records = 0;
  std::int64_t record_length = 0;
  std::int64_t bytes = 0;
  line_checksum checksum;
  bool complete = true;  // no "complete: no" line
  bool sorted = true;    // "sorted: no"
  std::int64_t duplicates = 0;
  std::int64_t bad_lines = -1;  // -1: no "bad lines:" line
  int same_records = -1;        // -1: none (no command line), else 0 or 1
  bool has_part = false;
  part_line part;
  bool order_sorted = false;    // "order: sorted"
  std::string key;              // the key's columns as written, with order_sorted
  std::vector<char> first_key;  // with records: the keys' bytes
  std::vector<char> last_key;
};

// Reads the report `text`, from the file `path`, into *report. False, with
// the reason in *why, for text that is not one of reccheck's reports: a
// figure missing or unreadable, a sorted report without its keys.
bool read_report_text(const std::string& path, const std::string& text, read_report* report, std::string* why);

// Why two reports cannot be combined (different record lengths, keys or
// kinds, parts of different runs), or "" when they can.
std::string misfit(const read_report& a, const read_report& b);

// reccheck --combine REPORT... [-- RECGEN-ARGUMENT...]: the reports in the
// order given, as one check of their partitions read one after the other;
// with recgen's arguments compared with the command line, regenerated once
// (and where the sums differ, once more to tally its records by key ranges).
// Writes the combined report (the same lines as reccheck's, so that it can
// be combined again) to standard output or -o's file, what is wrong on
// standard error. Returns 0 when everything agrees, 2 when a check failed,
// 1 for a report that can't be read or combined, memory or an output
// that failed. Requires: *settings as read_check_command_line leaves them,
// with `combine` (the reports' settings replace -s's and -k's).
int combine_reports(check_settings* settings);

#endif  // RECGEN_CHECKING_REPORT_COMBINE_H_
