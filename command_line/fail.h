// command_line/fail.h: ending the run where an error is met.
#ifndef RECGEN_COMMAND_LINE_FAIL_H_
#define RECGEN_COMMAND_LINE_FAIL_H_

// Ends the process with `status`. In the fuzzing build it throws run_ended
// instead, so that the harness gets control back after every input.
[[noreturn]] void end_run(int status);

// Writes `message` to standard error, with `argument` in place of its "%s",
// then ends the run with `status`.
[[noreturn]] void fail(int status, const char* message, const char* argument = "");

#ifdef RECGEN_FUZZING
struct run_ended {
  int status;
};
#endif

#endif  // RECGEN_COMMAND_LINE_FAIL_H_
