// checking/check_report.h: the figures of a check on standard output, its first problem on standard error.
#ifndef RECGEN_CHECKING_CHECK_REPORT_H_
#define RECGEN_CHECKING_CHECK_REPORT_H_

#include <cstddef>

#include "checking/check_result.h"
#include "checking/check_settings.h"

// Where a part of the report goes, and how its writes went: the error
// number of the first one that failed, 0 while none has. After a failure
// nothing more is written there.
struct report_stream {
  int fd = -1;
  int error = 0;
};

// Writes "name: value" lines to `out`: records, record length, bytes and
// checksum; with -s sorted and duplicates; with recgen's arguments same
// records. False when a write failed.
bool write_figures(report_stream* out, const check_settings& settings, const check_result& result);

// Writes "reccheck: FILE: record N (byte O): ..." (or, for records that
// differ only as a whole, the two counts and checksums) to `out`; nothing
// when there is no problem. False when a write failed.
bool write_problem(report_stream* out, const check_result& result);

// Writes the text that `request` (help or version) asks for on standard
// output. Returns 0, or 1 after a message when it could not be written.
int write_requested_text(check_request request);

// Writes the report of a check that ended with `status` (0 or 2): the
// figures on standard output, the problem on standard error. Returns the
// status, or 1 when the report could not be written whole, with a message
// on standard error when standard output failed.
int write_report(const check_settings& settings, const check_result& result, int status);

#endif  // RECGEN_CHECKING_CHECK_REPORT_H_
