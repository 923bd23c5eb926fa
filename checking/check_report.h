// checking/check_report.h: the figures of a check on standard output, its problems on standard error.
#ifndef RECGEN_CHECKING_CHECK_REPORT_H_
#define RECGEN_CHECKING_CHECK_REPORT_H_

#include <cstddef>

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "checking/record_naming.h"

// Where a part of the report goes, and how its writes went: the error
// number of the first one that failed, 0 while none has. After a failure
// nothing more is written there.
struct report_stream {
  int fd = -1;
  int error = 0;
  // How its bytes are written (null: write_all); as write_all, false with
  // *error set where they were not all written.
  bool (*write)(int fd, const char* data, std::size_t size, int* error) = nullptr;
};

// Writes "name: value" lines to `out`: records, record length, bytes and
// checksum; after a bad line a line that says they cover the records
// before it; else with -s sorted and duplicates; with recgen's arguments
// same records. False when a write failed.
bool write_figures(report_stream* out, const check_settings& settings, const check_result& result);

// Writes to `out` the first problem, "reccheck: FILE: record N (byte O):
// ...", and where the records differ from the command line's as a whole,
// the two counts and checksums and the records named; nothing when there
// is no problem. False when a write failed.
bool write_problem(report_stream* out, const check_settings& settings, const check_result& result,
                   const record_names& names);

// Writes the text that `request` (help or version) asks for on standard
// output. Returns 0, or 1 after a message when it could not be written.
int write_requested_text(check_request request);

// Where the figures of the report go: standard output, or the file that
// -o names.
struct report_output {
  int fd = 1;
  const char* name = "standard output";  // as messages name it
  bool is_file = false;                  // opened by open_report_output, closed by close_report_output
  bool created = false;                  // the file was not there before this run
  bool begun = false;                    // emptied for the report (begin_report_output)
};

// Opens where the report goes: standard output, or with -o its file, as it
// is (created where it is missing). To be called once the arguments are
// read and before the input is, so that a report that cannot go where it
// is asked to ends the run before the check. A file that is one of the
// inputs is refused (a device, such as /dev/null, may be both), and left
// as it is. False, with the message in *failure (status 1), when refused
// or not opened.
bool open_report_output(const check_settings& settings, report_output* output, run_failure* failure);

// Empties the report's file, once the check has read every input, so that
// a run that can't start or read its input leaves the file as it was.
// False, with the message in *failure (status 1), when it can't be emptied.
bool begin_report_output(report_output* output, run_failure* failure);

// Closes the report's file, if any; a file that this run created and never
// began is removed again. Returns `status`, or 1 with a message on
// standard error when the close fails.
int close_report_output(report_output* output, int status);

// Writes the report of a check that ended with `status` (0 or 2): the
// figures to *output, the problem and the named records on standard
// error (with -q, only the figures, and only to -o's file); then closes
// *output. Returns the status, or 1 when the report
// could not be written whole, with a message on standard error when
// *output failed.
int write_report(report_output* output, const check_settings& settings, const check_result& result,
                 const record_names& names, int status);

// The same with the figures on standard output.
int write_report(const check_settings& settings, const check_result& result, const record_names& names, int status);

#endif  // RECGEN_CHECKING_CHECK_REPORT_H_
