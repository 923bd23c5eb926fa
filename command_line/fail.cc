// command_line/fail.cc: ending the run where an error is met.
#include "command_line/fail.h"

#include <cstdio>
#include <cstdlib>

void end_run(int status) {
#ifdef RECGEN_FUZZING
  throw run_ended{status};
#else
  std::exit(status);
#endif
}

void fail(int status, const char* message, const char* argument) {
  std::fprintf(stderr, message, argument);
  end_run(status);
}
