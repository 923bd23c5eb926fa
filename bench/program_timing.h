// bench/program_timing.h: timing whole runs of a program, for the benchmarks
// that compare two programs in alternating pairs.
#ifndef RECGEN_BENCH_PROGRAM_TIMING_H_
#define RECGEN_BENCH_PROGRAM_TIMING_H_

#include <string>
#include <vector>

struct timing {
  double seconds;
  long peak_kib;  // the program's peak resident memory
};

// Runs arguments[0] (looked up on PATH when it has no "/") with the rest as
// its arguments and its standard output on the null device; ends the
// benchmark unless it exits with `expected_status`. A run that is to fail
// has its standard error on the null device too.
timing run_program(const std::vector<std::string>& arguments, int expected_status = 0);

double median(std::vector<double> values);

#endif  // RECGEN_BENCH_PROGRAM_TIMING_H_
