// checking/check_report.cc: the figures of a check on standard output, its problems on standard error.
#include "checking/check_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "checking/check_command_line.h"
#include "checking/input_files.h"
#include "checking/part_check.h"
#include "checking/report_summary.h"
#include "checking/sorted_place.h"
#include "system/system_io.h"

namespace {

// Writes the outcome of a check: the figures to standard output or the -o file, the problems to
// standard error. write_report empties the output, writes the figures, then the problems, closes
// the output and returns the exit status. The text goes through write_bytes, which does nothing
// once the stream holds an error, so the functions above it write on without testing, and the
// error is looked at once, at the end. With -o, open_report_output has to come first;
// close_report_output also ends an output whose report was never begun.
void write_bytes(report_stream* out, const char* data, std::size_t size) {
  if (out->error != 0) return;
  if (out->write != nullptr) {
    out->write(out->fd, data, size, &out->error);
  } else {
    write_all(out->fd, data, size, &out->error);
  }
}

void write_text(report_stream* out, const char* text) { write_bytes(out, text, std::strlen(text)); }

void write_number_line(report_stream* out, const char* name, std::int64_t value) {
  // The name may have at most 40 characters: a 64-bit number takes up to 20, and the colon, space,
  // newline and NUL take 4. A longer one must not be passed, as snprintf returns the length before
  // cutting, and that length is what gets written.
  char line[64];
  const int size = std::snprintf(line, sizeof line, "%s: %" PRId64 "\n", name, value);
  write_bytes(out, line, static_cast<std::size_t>(size));
}

void write_text_line(report_stream* out, const char* name, const char* value) {
  write_text(out, name);
  write_text(out, ": ");
  write_text(out, value);
  write_text(out, "\n");
}

// The message for an output, named `name`, that failed, and the status 1.
int report_output_failure(const report_stream& out, const char* name = "standard output") {
  run_failure failure;
  failed(&failure, 1, "reccheck: %s: %s\n", name, system_error_text(out.error));
  write_failure(failure);
  return 1;
}

#ifdef _WIN32
// The colon counts on Windows because "C:report" names an entry in the current directory of drive
// C, so "C:" is its directory part.
constexpr const char* path_separators = "/\\:";
#else
constexpr const char* path_separators = "/";
#endif

// The length of the directory part of `path`, the separator included
// (0 for a bare name).
std::size_t directory_length(const char* path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i) {
    // The last separator wins: "out/a.txt" gives 4, the length of "out/". The loop stops before
    // the NUL, which strchr would otherwise find in any string.
    if (std::strchr(path_separators, path[i]) != nullptr) length = i + 1;
  }
  return length;
}

// The identity of the directory that holds the entry `path` names.
bool identify_directory(const char* path, file_identity* identity) {
  const std::size_t length = directory_length(path);
  heap_array<char> directory;
  // Two more than the length, so that the bare name's "." and its NUL fit when the length is 0.
  if (!allocate(&directory, length + 2)) return false;
  if (length == 0) {
    directory[0] = '.';
    directory[1] = '\0';
  } else {
    // The separator is copied too, so the directory of "/a" is "/" and not an empty path.
    std::memcpy(directory.items, path, length);
    directory[length] = '\0';
  }
  int error = 0;
  return identify_path(directory.items, identity, &error);
}

// True when two paths, with no file at either, name the same entry of one
// directory: the file that creating one makes is the other.
bool same_entry(const char* a, const char* b) {
  file_identity a_directory;
  file_identity b_directory;
  // The names are compared first, as this needs no look at the file system. The directories are
  // compared by identity, not by text, so "out/r" and "./out/r" are found to be one entry.
  return std::strcmp(a + directory_length(a), b + directory_length(b)) == 0 && identify_directory(a, &a_directory) &&
         identify_directory(b, &b_directory) && same_file(a_directory, b_directory);
}

// True when the file at `path` is one of the inputs, or, where there is
// none yet, when an input names the file that creating it makes. An input
// that is there and cannot be told is no file that the report could
// overwrite: its check fails when it is opened.
bool is_an_input(const check_settings& settings, const char* path) {
  file_identity report;
  int error = 0;
  const bool exists = identify_path(path, &report, &error);
  // An error other than a missing file leaves the question open; the attempt to open the report
  // then gives the message.
  if (!exists && !is_missing_file_error(error)) return false;
  // A terminal or a null device may be input and output at once, since writing to it overwrites no
  // stored input.
  if (exists && report.kind == file_kind::character_device) return false;
  for (int i = 0; i < settings.file_count; ++i) {
    const char* input = settings.files[static_cast<std::size_t>(i)];
    const bool standard_input = is_standard_input(input);
    file_identity identity;
    // Standard input has no name to compare, so descriptor 0 is identified instead. This finds the
    // clash when the shell redirects the report's own file into reccheck.
    const bool known = standard_input ? identify_file(0, &identity, &error) : identify_path(input, &identity, &error);
    if (exists && known && same_file(report, identity)) return true;
    // By now error belongs to this input, not to the report: the call above has set it anew, which
    // is why the report's state was kept in exists. Two missing files have no identity, so their
    // directories and names decide.
    if (!exists && !standard_input && !known && is_missing_file_error(error) && same_entry(path, input)) return true;
  }
  return false;
}

constexpr const char* names_unavailable =
    "reccheck: the records can be named when the input is given as regular files, not as standard input, a pipe or a "
    "device\n";

constexpr const char* only_record_characters = "a record holds only -, 0 to 9 and A to Z";

const char* yes_or_no(bool value) { return value ? "yes" : "no"; }

// What the line is wrong in, after the place.
void write_fault(report_stream* out, const check_problem& problem, std::int64_t record_length) {
  char text[160];
  switch (problem.fault) {
    case line_fault::none:
      // Returns instead of breaking, because text has not been filled and is written after the
      // switch.
      return;
    case line_fault::short_line:
      std::snprintf(text, sizeof text, "a line of %" PRId64 " characters; the records have %" PRId64, problem.line_end,
                    record_length);
      break;
    case line_fault::long_line:
      std::snprintf(text, sizeof text, "no CR LF after %" PRId64 " characters: the line is longer than a record",
                    record_length);
      break;
    case line_fault::lf_alone:
      std::snprintf(text, sizeof text, "the line ends in LF without CR");
      break;
    case line_fault::unfinished:
      std::snprintf(text, sizeof text, "the file ends within the line");
      break;
    case line_fault::too_long_first:
      std::snprintf(text, sizeof text, "no line end within %zu characters, the longest record",
                    max_check_record_length);
      break;
    case line_fault::bad_character: {
      // Through unsigned char, as a plain char may be negative: the byte 0xE9 would otherwise be
      // widened and printed as 0xFFFFFFE9.
      const unsigned byte = static_cast<unsigned char>(problem.character);
      // Only 0x21 to 0x7E are shown as themselves: 0x61 gives "0x61 (a)". A space, a control
      // character or a byte above 0x7E would be invisible or garble the terminal, so it appears as
      // a number only.
      if (byte > 0x20 && byte < 0x7F) {
        std::snprintf(text, sizeof text, "character 0x%02X (%c) in column %" PRId64 ": %s", byte,
                      static_cast<char>(byte), problem.column, only_record_characters);
      } else {
        std::snprintf(text, sizeof text, "character 0x%02X in column %" PRId64 ": %s", byte, problem.column,
                      only_record_characters);
      }
      break;
    }
  }
  write_text(out, text);
}

// "FILE: record N (byte O)", the file named as messages name it.
void write_place(report_stream* out, const line_place& place) {
  char text[64];
  write_text(out, input_name(place.file));
  std::snprintf(text, sizeof text, ": record %" PRId64 " (byte %" PRId64 ")", place.record, place.byte);
  write_text(out, text);
}

// The key of `record`: its key columns, separated by spaces, or all of it.
void write_key(report_stream* out, const check_settings& settings, const char* record, std::size_t record_length) {
  // Without -k the records are compared whole, so the whole record is the key to show.
  if (settings.key_count == 0) {
    write_bytes(out, record, record_length);
    return;
  }
  for (int i = 0; i < settings.key_count; ++i) {
    const field_spec& key = settings.keys[static_cast<std::size_t>(i)];
    if (i > 0) write_text(out, " ");
    // The offset counts from 0, unlike the columns of -k. The length is passed along because a key
    // ends inside the record, with no NUL after it.
    write_bytes(out, record + key.offset, static_cast<std::size_t>(key.width));
  }
}

void write_order(report_stream* out, const check_settings& settings, const check_problem& problem,
                 std::size_t record_length) {
  write_text(out, "out of order: its key sorts before the previous record's");
  // The two texts are not there for every problem. Without both, the sentence ends here and the
  // caller adds the newline.
  if (problem.line.size == 0 || problem.previous_line.size == 0) return;
  write_text(out, " (");
  write_key(out, settings, problem.line.items, record_length);
  write_text(out, " < ");
  write_key(out, settings, problem.previous_line.items, record_length);
  write_text(out, "); the record before, ");
  // Within one file the name has just been given by write_first_problem. At a seam between files
  // the record before is the last of another file, so that file is named as well.
  if (std::strcmp(problem.previous.file, problem.place.file) == 0) {
    char text[64];
    std::snprintf(text, sizeof text, "record %" PRId64 " (byte %" PRId64 ")", problem.previous.record,
                  problem.previous.byte);
    write_text(out, text);
  } else {
    write_place(out, problem.previous);
  }
  // One key that is too high makes the record after it look wrong: in 1, 9, 3, 4 the problem is
  // found at 3, though 9 is the stray one.
  write_text(out, ", may be the damaged one");
}

const char* times(std::int64_t count) { return count == 1 ? "time" : "times"; }

// The totals of the names: exact, or lower bounds where the naming
// tables could not hold the texts of every bucket that differs (the line
// after them says so).
void write_counts(report_stream* out, std::int64_t foreign_lines, std::int64_t missing_records, bool exact) {
  char text[256];
  // Put before both totals, so either both are exact or both are lower bounds.
  const char* bound = exact ? "" : "at least ";
  std::snprintf(text, sizeof text,
                "reccheck: %s%" PRId64
                " %s of the input that the command line does not write (or writes fewer times), %s%" PRId64
                " %s of the command line missing\n",
                bound, foreign_lines, foreign_lines == 1 ? "line" : "lines", bound, missing_records,
                missing_records == 1 ? "record" : "records");
  write_text(out, text);
}

// With -e, where a missing record or run belongs in the input in written
// order: before the first line that differs, when that line stands where
// the record would.
void write_written_place(report_stream* out, const sorted_place& place) {
  // A place in written order continues the line of the missing record, so this runs before the
  // newline. write_sorted_place takes the other case and writes a line of its own; for one place
  // at most one of the two prints.
  if (!place.found || !place.in_written_order) return;
  write_text(out, ": it belongs before ");
  write_place(out, place.place);
}

// Where a missing record belongs in the sorted input, after its line.
void write_sorted_place(report_stream* out, const named_text& named, const sorted_place& sorted) {
  if (!sorted.found || sorted.in_written_order) return;
  char text[192];
  std::snprintf(text, sizeof text, "reccheck: missing: record %" PRId64 " of the command line belongs in ",
                named.record + 1);
  write_text(out, text);
  write_text(out, input_name(sorted.place.file));
  // The number of the record before which the missing one belongs. With after_last it is one past
  // the end: 11 gives "after record 10, the last". Otherwise 5 gives "between records 4 and 5",
  // and 1 needs its own wording, as there is no record 0.
  const std::int64_t record = sorted.place.record;
  if (sorted.after_last) {
    std::snprintf(text, sizeof text, " after record %" PRId64 ", the last (byte %" PRId64 ")\n", record - 1,
                  sorted.place.byte);
  } else if (record == 1) {
    std::snprintf(text, sizeof text, " before record 1 (byte %" PRId64 ")\n", sorted.place.byte);
  } else {
    std::snprintf(text, sizeof text, " between records %" PRId64 " and %" PRId64 " (byte %" PRId64 ")\n", record - 1,
                  record, sorted.place.byte);
  }
  write_text(out, text);
}

void write_names(report_stream* out, const record_names& names, const missing_places& places) {
  char text[192];
  // Here the user is told why no names follow; when names.named is false the function says
  // nothing.
  if (names.unavailable) {
    write_text(out, names_unavailable);
    return;
  }
  if (!names.named) return;
  for (int k = 0; k < names.foreign_named; ++k) {
    const named_text& named = names.foreign[k];
    write_text(out, "reccheck: ");
    write_place(out, named.place);
    // The plain case, a line that stands once in the input and is not written by the command line,
    // needs no counts. All others show both counts, as the text may be right and only its number
    // of copies wrong.
    if (named.expected_count == 0 && named.input_count == 1) {
      write_text(out, ": not written by the command line: ");
    } else {
      std::snprintf(text, sizeof text, ": written %" PRId64 " %s in the input, %" PRId64 " %s by the command line",
                    named.input_count, times(named.input_count), named.expected_count, times(named.expected_count));
      write_text(out, text);
      // A negative lowest_record means there is no record to point to. Records are numbered from 0
      // inside and from 1 in the messages, hence the + 1.
      if (named.lowest_record >= 0) {
        std::snprintf(text, sizeof text, " (first as its record %" PRId64 ")", named.lowest_record + 1);
        write_text(out, text);
      }
      write_text(out, ": ");
    }
    // The named texts share one buffer, where named.text is the offset of this one. Each is
    // record_length bytes long, so it is written by its size, not as a C string.
    write_bytes(out, names.texts.items + named.text, names.record_length);
    write_text(out, "\n");
  }
  for (int k = 0; k < names.missing_named; ++k) {
    const named_text& named = names.missing[k];
    // Missing records that follow one another are told in one line, without their texts: record 4
    // with a run of 3 gives "records 5 to 7" and "(3 records)".
    if (named.run > 1) {
      std::snprintf(text, sizeof text,
                    "reccheck: records %" PRId64 " to %" PRId64 " of the command line missing (%" PRId64 " records)",
                    named.record + 1, named.record + named.run, named.run);
      write_text(out, text);
      write_written_place(out, places.places[k]);
      write_text(out, "\n");
      write_sorted_place(out, named, places.places[k]);
      continue;
    }
    std::snprintf(text, sizeof text, "reccheck: missing: record %" PRId64 " of the command line", named.record + 1);
    write_text(out, text);
    // Equal texts can't be told apart, so with copies it is unknown which one is missing. With 3
    // written by the command line and 2 in the input, the line names the first of the 3 and says
    // that the input holds 2.
    if (named.expected_count > 1 || named.input_count > 0) {
      std::snprintf(text, sizeof text, ", the first of %" PRId64 " with its text, which the input holds %" PRId64 " %s",
                    named.expected_count, named.input_count, times(named.input_count));
      write_text(out, text);
    }
    write_text(out, ": ");
    write_bytes(out, names.texts.items + named.text, names.record_length);
    // The order matters: the written place ends this line, the newline follows, and the sorted
    // place begins a line of its own.
    write_written_place(out, places.places[k]);
    write_text(out, "\n");
    write_sorted_place(out, named, places.places[k]);
  }
  write_counts(out, names.foreign_lines, names.missing_records, names.exact);
  if (names.exact) return;
  std::snprintf(text, sizeof text,
                "reccheck: the counts are lower bounds: the texts of %" PRId64 " of the %" PRId64
                " hash buckets that differ fit in the memory for naming, and the others are counted from their "
                "tallies alone\n",
                names.buckets_named, names.buckets_differing);
  write_text(out, text);
}

// Where the records of the command line are the input's first ones.
void write_early_end(report_stream* out, const check_result& result) {
  char text[192];
  // The caller comes here only when the input is the command line's first records. With 7 of 10
  // read, 3 are missing, told as "records 8 to 10", and the last record read is 7.
  const std::int64_t missing = result.expected_records - result.records;
  if (missing == 1) {
    std::snprintf(text, sizeof text, "reccheck: missing: record %" PRId64 " of the command line", result.records + 1);
  } else {
    std::snprintf(text, sizeof text,
                  "reccheck: records %" PRId64 " to %" PRId64 " of the command line missing (%" PRId64 " records)",
                  result.records + 1, result.expected_records, missing);
  }
  write_text(out, text);
  std::snprintf(text, sizeof text, ": the input ends after record %" PRId64 "\n", result.records);
  write_text(out, text);
  // Every line read is one that the command line writes, so no line is foreign and the count is
  // exact.
  write_counts(out, 0, missing, true);
}

// The command line as typed after --, with -r added or taken away.
void write_toggled_arguments(report_stream* out, const check_settings& settings) {
  // The caller's line ends in "--", so each argument brings its own space in front. An added -r
  // goes first.
  if (!settings.recgen.random_mode) write_text(out, " -r");
  for (int i = 0; i < settings.recgen_argument_count; ++i) {
    const char* argument = settings.recgen_arguments[i];
    if (settings.recgen.random_mode && std::strcmp(argument, "-r") == 0) continue;
    write_text(out, " ");
    // An argument that begins with -r and goes on loses just that letter: "-rx" comes out as "-x".
    // An "-r" alone has been left out by the line above.
    if (settings.recgen.random_mode && argument[0] == '-' && argument[1] == 'r') {
      write_text(out, "-");
      argument += 2;
    }
    write_text(out, argument);
  }
}

// Where the lines named show that the command line is likely not the one
// that wrote the input.
void write_hints(report_stream* out, const check_settings& settings, const record_names& names) {
  // Without this sign the second hint is not given either, even when random_toggled is set.
  if (!names.few_records) return;
  write_text(out,
             "reccheck: fewer than 1 in 100 of the input's lines are records of the command line: is it the "
             "command line that wrote the input?\n");
  if (!names.random_toggled) return;
  char text[160];
  std::snprintf(text, sizeof text,
                "reccheck: the input's first %" PRId64 " %s the first records of the command line with -r %s: --",
                names.toggled_lines, names.toggled_lines == 1 ? "line is" : "lines are",
                settings.recgen.random_mode ? "taken away" : "added");
  write_text(out, text);
  write_toggled_arguments(out, settings);
  write_text(out, "\n");
}

}  // namespace

bool write_figures(report_stream* out, const check_settings& settings, const check_result& result) {
  char checksum[checksum_text_size];
  format_checksum(result.checksum, checksum);
  write_number_line(out, "records", result.records);
  write_number_line(out, "record length", result.record_length);
  write_number_line(out, "bytes", result.bytes);
  write_text_line(out, "checksum", checksum);
  write_number_line(out, "bad lines", result.bad_lines);
  // After a line that ended the check, order and duplicates would describe only the records before
  // it, so the report says how far the figures reach instead.
  if (result.ended_in_bad_line) {
    write_text_line(out, "complete", "no: the figures cover the records before the bad line");
  } else if (settings.check_order) {
    write_text_line(out, "sorted", yes_or_no(result.sorted));
    write_number_line(out, "duplicates", result.duplicates);
  }
  if (settings.has_command_line) write_text_line(out, "same records", yes_or_no(result.same_records));
  return write_summary_lines(out, settings, result);
}

namespace {

// The first problem other than the bad lines: "reccheck: FILE: record N
// (byte O): ...".
void write_first_problem(report_stream* out, const check_settings& settings, const check_result& result) {
  const check_problem& problem = result.problem;
  const std::size_t record_length = static_cast<std::size_t>(result.record_length);
  char text[256];
  write_text(out, "reccheck: ");
  write_place(out, problem.place);
  // A part's file starts at its own record 1, so the number in the file differs from the one in
  // the command line. Both are given, the second worked out from the position in the stream.
  if (settings.has_part) {
    std::snprintf(text, sizeof text, ", record %" PRId64 " of the command line",
                  command_line_record(settings, problem.stream_record));
    write_text(out, text);
  }
  write_text(out, ": ");
  switch (problem.kind) {
    // Not reached from write_problems, which calls this only for a problem of another kind.
    case problem_kind::none:
      break;
    case problem_kind::bad_line:
      write_fault(out, problem, result.record_length);
      break;
    case problem_kind::out_of_order:
      write_order(out, settings, problem, record_length);
      break;
    case problem_kind::differs:
      write_text(out, "not what the command line writes there");
      break;
    case problem_kind::extra_record:
      if (settings.has_part) {
        // checked_part gives the number of records in this part. The total of the command line,
        // used in the other branch, would be wrong for it.
        std::snprintf(text, sizeof text, "one record too many: part %d/%d holds %" PRId64, settings.part,
                      settings.parts, checked_part(settings).count);
      } else {
        std::snprintf(text, sizeof text, "one record too many: the command line writes %" PRId32,
                      settings.recgen.record_count);
      }
      write_text(out, text);
      break;
    case problem_kind::missing_records:
      if (settings.has_part) {
        std::snprintf(text, sizeof text, "missing: the input ends after %" PRId64 " records; part %d/%d holds %" PRId64,
                      result.records, settings.part, settings.parts, checked_part(settings).count);
      } else {
        std::snprintf(text, sizeof text,
                      "missing: the input ends after %" PRId64 " records; the command line writes %" PRId32,
                      result.records, settings.recgen.record_count);
      }
      write_text(out, text);
      break;
  }
  write_text(out, "\n");
}

void write_bad_line(report_stream* out, const check_settings& settings, const bad_line_note& note,
                    std::int64_t record_length) {
  write_text(out, "reccheck: ");
  write_place(out, note.place);
  if (settings.has_part) {
    char text[96];
    std::snprintf(text, sizeof text, ", record %" PRId64 " of the command line",
                  command_line_record(settings, note.stream_record));
    write_text(out, text);
  }
  write_text(out, ": ");
  // A hole is told as one range of bytes; its fault as a line is not mentioned.
  if (note.hole) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "NUL bytes from byte %" PRId64 " to byte %" PRId64 ": a hole, as a writer that stopped leaves",
                  note.first_nul, note.last_nul);
    write_text(out, text);
  } else {
    // Lends write_fault a problem with the four fields that it reads, so that bad lines and the
    // first problem share their wording.
    check_problem problem;
    problem.fault = note.fault;
    problem.line_end = note.line_end;
    problem.character = note.character;
    problem.column = note.column;
    write_fault(out, problem, record_length);
  }
  write_text(out, "\n");
}

// The first problem and the bad lines named, in the order of the stream,
// and how many bad lines more there are.
void write_problems(report_stream* out, const check_settings& settings, const check_result& result) {
  const check_problem& problem = result.problem;
  // Starts as true when there is no such problem, so neither the loop nor the line after it writes
  // one.
  bool problem_written = problem.kind == problem_kind::none;
  for (int i = 0; i < result.bad_named; ++i) {
    // Merges the problem into the bad lines, which must be in stream order: with bad lines at 3
    // and 9 and the problem at 5, it comes between them. At the same position the problem goes
    // first.
    if (!problem_written && problem.stream_record <= result.bad[i].stream_record) {
      write_first_problem(out, settings, result);
      problem_written = true;
    }
    write_bad_line(out, settings, result.bad[i], result.record_length);
  }
  // The problem lies after every bad line named, or no bad line was named at all.
  if (!problem_written) write_first_problem(out, settings, result);
  // Only the first bad lines are kept to be named, while bad_lines counts them all.
  if (result.bad_lines > result.bad_named) {
    char text[96];
    std::snprintf(text, sizeof text, "reccheck: %" PRId64 " more bad lines, not named\n",
                  result.bad_lines - result.bad_named);
    write_text(out, text);
  }
  // The first line of the stream ends in LF alone.
  const bool first_ended = result.ended_in_bad_line && problem.fault == line_fault::lf_alone &&
                           problem.place.record == 1 && problem.stream_record == 0;
  // bad_named is tested first, since bad[0] says nothing when no bad line was kept.
  const bool first_bad = result.bad_named > 0 && result.bad[0].fault == line_fault::lf_alone &&
                         result.bad[0].place.record == 1 && result.bad[0].stream_record == 0;
  // With -t such endings are expected, so the advice to use it would be pointless.
  if (!settings.lf_lines && (first_ended || first_bad)) {
    write_text(out,
               "reccheck: the first line ends in LF alone, as a copy made in text mode leaves it: -t checks "
               "such a copy\n");
  }
}

}  // namespace

bool write_problem(report_stream* out, const check_settings& settings, const check_result& result,
                   const record_names& names) {
  write_problems(out, settings, result);
  // A check that ended in a bad line has not covered the whole input, so comparing it with the
  // command line would report the unread rest as missing.
  const bool differs = settings.has_command_line && !result.ended_in_bad_line && !result.same_records;
  if (differs && settings.exact_order && !result.set_checked) {
    // -e: the input could not be read again to be checked as a set.
    if (!result.rereadable && !settings.has_part) write_text(out, names_unavailable);
    return out->error == 0;
  }
  if (!differs) return out->error == 0;
  // Equal count and checksum are taken as the same set of records. This rests on a checksum that
  // does not depend on the order of the records, as the message about another order shows.
  const bool same_set = result.records == result.expected_records && result.checksum == result.expected_checksum;
  if (same_set) {
    write_text(out, result.bad_lines > 0
                        ? "reccheck: besides the bad lines, the input holds the command line's records\n"
                        : "reccheck: the same records in another order\n");
    return out->error == 0;
  }
  char text[256];
  char checksum[checksum_text_size];
  char expected[checksum_text_size];
  format_checksum(result.checksum, checksum);
  format_checksum(result.expected_checksum, expected);
  std::snprintf(text, sizeof text,
                "reccheck: not the records of the command line: %" PRId64
                " %s, checksum %s; the command line writes %" PRId64 " %s, checksum %s\n",
                result.records, result.records == 1 ? "record" : "records", checksum, result.expected_records,
                result.expected_records == 1 ? "record" : "records", expected);
  write_text(out, text);
  // An input that is the command line's first records: its end says
  // exactly what is missing, where repeated texts would leave the names
  // ambiguous.
  if (result.ends_early) {
    write_early_end(out, result);
  } else {
    missing_places places;
    find_missing_places(settings, result, names, &places);
    write_names(out, names, places);
  }
  write_hints(out, settings, names);
  return out->error == 0;
}

int write_requested_text(check_request request) {
  report_stream out{1};
  switch (request) {
    case check_request::check:
      // There is no text for a check, so nothing is written and the status is 0.
      break;
    case check_request::help:
      write_text(&out, check_usage_line);
      write_text(&out, check_help_text);
      break;
    case check_request::version:
      write_text(&out, check_version_line);
      break;
  }
  // Even --help ends with status 1 when its text could not be written, for example to a full disk.
  return out.error == 0 ? 0 : report_output_failure(out);
}

bool open_report_output(const check_settings& settings, report_output* output, run_failure* failure) {
  *output = report_output{};
  const char* path = settings.report_path;
  // Without -o there is nothing to open, and the default output set above stands.
  if (path == nullptr) return true;
  // Must come before the file is opened: opening may create it, and is_an_input treats a report
  // that does not exist yet differently from one that does.
  if (is_an_input(settings, path)) return failed(failure, 1, "reccheck: -o %s is one of the inputs\n", path);
  int error = 0;
  bool created = false;
  // Opened before the report is ready, but with its contents left alone; begin_report_output
  // empties it later. A run that stops in between leaves an earlier report as it was.
  const int fd = open_output_file_as_it_is(path, true, &created, &error);
  if (fd < 0) return failed(failure, 1, "reccheck: %s: %s\n", path, system_error_text(error));
  *output = {fd, path, true, created, false};
  return true;
}

bool begin_report_output(report_output* output, run_failure* failure) {
  // begun lets the file be emptied once only, so a second call can't cut off what has been written
  // since.
  if (!output->is_file || output->begun) return true;
  // Set before the attempt to empty the file, so close_report_output keeps the file even if that
  // attempt fails.
  output->begun = true;
  int error = 0;
  // Only a regular file has a length to cut. A pipe or a device counts as ready.
  if (!is_regular_file(output->fd) || set_file_size(output->fd, 0, &error)) return true;
  return failed(failure, 1, "reccheck: %s: %s\n", output->name, system_error_text(error));
}

int close_report_output(report_output* output, int status) {
  if (!output->is_file) return status;
  // Cleared before closing, so a second call returns its status and does not close a descriptor
  // that may belong to another file by then.
  output->is_file = false;
  const bool closed = close_file(output->fd);
  // Removes a file that this run made and never began to fill; one that was there before stays.
  // The file is closed first, since Windows as a rule does not remove an open one.
  if (output->created && !output->begun) remove_file(output->name);
  // A system may hold back a write error until the file is closed, so a failed close turns
  // whatever status was passed in into 1.
  if (closed) return status;
  run_failure failure;
  failed(&failure, 1, "reccheck: %s: the file could not be closed\n", output->name);
  write_failure(failure);
  return 1;
}

int write_report(report_output* output, const check_settings& settings, const check_result& result,
                 const record_names& names, int status) {
  run_failure failure;
  if (!begin_report_output(output, &failure)) {
    write_failure(failure);
    return close_report_output(output, 1);
  }
  report_stream out{output->fd};
  report_stream err{2};
  // -q drops the figures on standard output only; a report file still gets them. True here means
  // that nothing failed, which includes having nothing to write.
  const bool figures_written = (settings.quiet && !output->is_file) || write_figures(&out, settings, result);
  // Problems go to standard error even with -o, and are written whether or not the figures could
  // be.
  const bool problem_written = settings.quiet || write_problem(&err, settings, result, names);
  // Lost figures outrank the result of the check. The status is 1 in any case, so what the close
  // returns is not needed.
  if (!figures_written) {
    report_output_failure(out, output->name);
    close_report_output(output, 1);
    return 1;
  }
  // The status of the check survives only if the problems could be written and the output closed.
  return close_report_output(output, problem_written ? status : 1);
}

int write_report(const check_settings& settings, const check_result& result, const record_names& names, int status) {
  // A default output has no file to empty or close, so this form is for a caller that has not
  // opened an -o report.
  report_output output;
  return write_report(&output, settings, result, names, status);
}
