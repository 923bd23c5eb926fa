// tests/reccheck_runs.h: whole runs of the built reccheck, for the tests that start it.
#ifndef RECGEN_TESTS_RECCHECK_RUNS_H_
#define RECGEN_TESTS_RECCHECK_RUNS_H_

#include <string>
#include <vector>

#include "tests/test_support.h"

// The built reccheck, or the one RECCHECK_TEST_PROGRAM names.
inline const tested_tool& reccheck_under_test() {
  static const tested_tool reccheck = tool_from("RECCHECK_TEST_PROGRAM", RECCHECK_BINARY);
  return reccheck;
}

inline run_result run_reccheck(const std::string& directory, const std::vector<std::string>& arguments,
                               const run_options& options = {}) {
  return run_tool(reccheck_under_test(), directory, arguments, options);
}

#endif  // RECGEN_TESTS_RECCHECK_RUNS_H_
