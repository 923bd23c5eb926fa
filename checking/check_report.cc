// checking/check_report.cc: the figures of a check on standard output, its first problem on standard error.
#include "checking/check_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "checking/check_command_line.h"
#include "checking/input_files.h"
#include "generation/system_io.h"

namespace {

void write_bytes(report_stream* out, const char* data, std::size_t size) {
  if (out->error == 0) write_all(out->fd, data, size, &out->error);
}

void write_text(report_stream* out, const char* text) { write_bytes(out, text, std::strlen(text)); }

void write_number_line(report_stream* out, const char* name, std::int64_t value) {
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

// The message for a standard output that failed, and the status 1.
int report_output_failure(const report_stream& out) {
  run_failure failure;
  failed(&failure, 1, "reccheck: standard output: %s\n", system_error_text(out.error));
  write_failure(failure);
  return 1;
}

const char* yes_or_no(bool value) { return value ? "yes" : "no"; }

// What the line is wrong in, after the place.
void write_fault(report_stream* out, const check_problem& problem, std::int64_t record_length) {
  char text[160];
  switch (problem.fault) {
    case line_fault::none:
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
  }
  write_text(out, text);
}

}  // namespace

bool write_figures(report_stream* out, const check_settings& settings, const check_result& result) {
  char checksum[checksum_text_size];
  format_checksum(result.checksum, checksum);
  write_number_line(out, "records", result.records);
  write_number_line(out, "record length", result.record_length);
  write_number_line(out, "bytes", result.bytes);
  write_text_line(out, "checksum", checksum);
  if (settings.check_order) {
    write_text_line(out, "sorted", yes_or_no(result.sorted));
    write_number_line(out, "duplicates", result.duplicates);
  }
  if (settings.has_command_line) write_text_line(out, "same records", yes_or_no(result.same_records));
  return out->error == 0;
}

bool write_problem(report_stream* out, const check_result& result) {
  const check_problem& problem = result.problem;
  char text[256];
  if (problem.kind == problem_kind::different_records) {
    char checksum[checksum_text_size];
    char expected[checksum_text_size];
    format_checksum(result.checksum, checksum);
    format_checksum(result.expected_checksum, expected);
    std::snprintf(text, sizeof text,
                  "reccheck: not the records of the command line: %" PRId64
                  " records, checksum %s; the command line writes %" PRId64 " records, checksum %s\n",
                  result.records, checksum, result.expected_records, expected);
    write_text(out, text);
    return out->error == 0;
  }
  if (problem.kind == problem_kind::none) return true;
  write_text(out, "reccheck: ");
  write_text(out, input_name(problem.file));
  std::snprintf(text, sizeof text, ": record %" PRId64 " (byte %" PRId64 "): ", problem.record, problem.byte);
  write_text(out, text);
  switch (problem.kind) {
    case problem_kind::none:
    case problem_kind::different_records:
      break;
    case problem_kind::bad_line:
      write_fault(out, problem, result.record_length);
      break;
    case problem_kind::out_of_order:
      write_text(out, "out of order: its key sorts before the previous record's");
      break;
    case problem_kind::differs:
      write_text(out, "not what the command line writes there");
      break;
    case problem_kind::extra_record:
      std::snprintf(text, sizeof text, "one record too many: the command line writes %" PRId64,
                    result.expected_records);
      write_text(out, text);
      break;
    case problem_kind::missing_records:
      std::snprintf(text, sizeof text,
                    "missing: the input ends after %" PRId64 " records; the command line writes %" PRId64,
                    result.records, result.expected_records);
      write_text(out, text);
      break;
  }
  write_text(out, "\n");
  return out->error == 0;
}

int write_requested_text(check_request request) {
  report_stream out{1};
  switch (request) {
    case check_request::check:
      break;
    case check_request::help:
      write_text(&out, check_usage_line);
      write_text(&out, check_help_text);
      break;
    case check_request::version:
      write_text(&out, check_version_line);
      break;
  }
  return out.error == 0 ? 0 : report_output_failure(out);
}

int write_report(const check_settings& settings, const check_result& result, int status) {
  report_stream out{1};
  report_stream err{2};
  const bool figures_written = write_figures(&out, settings, result);
  const bool problem_written = write_problem(&err, result);
  if (!figures_written) return report_output_failure(out);
  return problem_written ? status : 1;
}
