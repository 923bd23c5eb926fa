// checking/check_command_line.h: reading reccheck's argument list.
#ifndef RECGEN_CHECKING_CHECK_COMMAND_LINE_H_
#define RECGEN_CHECKING_CHECK_COMMAND_LINE_H_

#include "checking/check_settings.h"
#include "command_line/run_failure.h"

inline constexpr const char* check_usage_line =
    "Usage: reccheck [-s] [-e] [-l LENGTH] [-k start:width | -k start-end]... FILE... [-- RECGEN-ARGUMENT...]\n";

// Reads argv[1..argc) into *settings: options and files up to "--", then
// recgen's arguments, read as recgen reads them. False at the first
// problem, with the message in *failure (status 1, recgen's own message for
// an argument recgen refuses).
bool read_check_command_line(int argc, const char* const* argv, check_settings* settings, run_failure* failure);

// Checks every key against records of `record_length` and keeps its
// columns. False, with the message in *failure, for a key that reaches past
// the record.
bool fit_keys(check_settings* settings, int record_length, run_failure* failure);

#endif  // RECGEN_CHECKING_CHECK_COMMAND_LINE_H_
