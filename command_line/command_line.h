// command_line/command_line.h: turning the argument list into run settings.
#ifndef RECGEN_COMMAND_LINE_COMMAND_LINE_H_
#define RECGEN_COMMAND_LINE_COMMAND_LINE_H_

#include "command_line/field_list.h"
#include "command_line/run_settings.h"

// Reads argv[1..argc) in two passes: first every option ("-f", "-l", "-r"),
// then the record count and the field specifications. Returns only when every
// argument was accepted; the first bad one ends the run with its message.
run_settings parse_command_line(int argc, const char* const* argv);

// The same, into `settings`, so that a caller that regains control after an
// error (the fuzzing build) still has the fields read before it.
void read_command_line(int argc, const char* const* argv, run_settings* settings);

// Writes the usage line to standard error and ends the run with status 1.
[[noreturn]] void usage();

// Reads one field specification, "start:width" or "start-end" with 1-based
// columns, checks it against the record and appends it to `list`. A malformed
// or out-of-range specification ends the run with status 2.
void parse_field_spec(const char* argument, field_list* list, int record_length);

#endif  // RECGEN_COMMAND_LINE_COMMAND_LINE_H_
