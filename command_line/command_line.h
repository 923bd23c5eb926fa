// command_line/command_line.h: turning the argument list into run settings.
#ifndef RECGEN_COMMAND_LINE_COMMAND_LINE_H_
#define RECGEN_COMMAND_LINE_COMMAND_LINE_H_

#include "command_line/run_failure.h"
#include "command_line/run_settings.h"

// Reads argv[1..argc) into *settings in two passes: first every option
// ("-f", "-l", "-r"), then the record count and the field specifications.
// False at the first bad argument, with its message and status in
// *failure; the fields read before it stay in the list.
bool read_command_line(int argc, const char* const* argv, run_settings* settings, run_failure* failure);

#endif  // RECGEN_COMMAND_LINE_COMMAND_LINE_H_
