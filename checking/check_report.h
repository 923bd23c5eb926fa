// checking/check_report.h: the figures of a check on standard output, its problems on standard error.
#ifndef RECGEN_CHECKING_CHECK_REPORT_H_
#define RECGEN_CHECKING_CHECK_REPORT_H_

#include <cstddef>

#include "checking/check_result.h"
#include "checking/check_settings.h"
#include "checking/record_naming.h"

// Writes "name: value" lines to `fd`: records, record length, bytes and
// checksum; after a bad line a line that says they cover the records
// before it; else with -s sorted and duplicates; with recgen's arguments
// same records.
void write_figures(int fd, const check_settings& settings, const check_result& result);

// Writes to `fd` the first problem, "reccheck: FILE: record N (byte O):
// ...", and where the records differ from the command line's as a whole,
// the two counts and checksums and the records named; nothing when there
// is no problem.
void write_problem(int fd, const check_settings& settings, const check_result& result, const record_names& names);

#endif  // RECGEN_CHECKING_CHECK_REPORT_H_
