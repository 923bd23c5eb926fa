// checking/check_report.h: the figures of a check on standard output, its first problem on standard error.
#ifndef RECGEN_CHECKING_CHECK_REPORT_H_
#define RECGEN_CHECKING_CHECK_REPORT_H_

#include <cstddef>

#include "checking/check_result.h"
#include "checking/check_settings.h"

// Writes "name: value" lines to `fd`: records, record length, bytes and
// checksum; with -s sorted and duplicates; with recgen's arguments same
// records.
void write_figures(int fd, const check_settings& settings, const check_result& result);

// Writes "reccheck: FILE: record N (byte O): ..." (or, for records that
// differ only as a whole, the two counts and checksums) to `fd`; nothing
// when there is no problem.
void write_problem(int fd, const check_result& result);

#endif  // RECGEN_CHECKING_CHECK_REPORT_H_
