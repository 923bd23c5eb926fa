// command_line/run_failure.h: the first failure of a run, handed back to the entry point.
#ifndef RECGEN_COMMAND_LINE_RUN_FAILURE_H_
#define RECGEN_COMMAND_LINE_RUN_FAILURE_H_

// What ends a run before its file is written: the exit status and the fixed
// message. The message's first "%s" stands for `argument` (as typed), a
// second one for `detail` (the system's text for a failed creation).
struct run_failure {
  int status = 0;
  const char* message = "";
  const char* argument = "";
  const char* detail = "";
};

inline constexpr const char* usage_line = "USAGE: recgen [-r] [-f file_name] count\n";

// Fills *failure and returns false, so that a reader can end with
// `return failed(...)`.
inline bool failed(run_failure* failure, int status, const char* message, const char* argument = "",
                   const char* detail = "") {
  *failure = {status, message, argument, detail};
  return false;
}

// Memory ran out: the one message for it, status 1.
inline bool failed_for_memory(run_failure* failure, const char* message = "Insufficient memory!\n") {
  return failed(failure, 1, message);
}

#endif  // RECGEN_COMMAND_LINE_RUN_FAILURE_H_
