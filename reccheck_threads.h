// reccheck_threads.h: reccheck -j: the check of files by threads of this process, and how many threads it takes.
#ifndef RECGEN_RECCHECK_THREADS_H_
#define RECGEN_RECCHECK_THREADS_H_

#include "checking/check_settings.h"

// True when every FILE of `settings` is a regular file: what several
// threads can read at once. Standard input, pipes and devices are read by
// one.
bool files_for_threads(const check_settings& settings);

// reccheck -j: the check that reccheck's argument list argv[0, argc) asks
// for, by `threads` threads of this process (the ranks of the thread
// engine, each reading the arguments itself), with reccheck's report, byte
// for byte, on `output` and `errors`. Returns the status, or -1 with
// nothing done when the threads cannot be started. Requires: the list
// reads as a check of files for threads (files_for_threads).
int check_on_threads(int argc, const char* const* argv, int threads, int output, int errors);

// The threads of -j when it is not given: the processors this process may
// run on, at most 16.
int default_check_threads();

#endif  // RECGEN_RECCHECK_THREADS_H_
