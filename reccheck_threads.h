// reccheck_threads.h: reccheck -j: the check of files by threads of this process, and how many threads it takes.
#ifndef RECGEN_RECCHECK_THREADS_H_
#define RECGEN_RECCHECK_THREADS_H_

#include "checking/check_settings.h"
#include "ranks/thread_ranks.h"

// The threads that check the FILEs of `settings`, at most `wanted`: one
// where any is standard input, a pipe or a device (read by one); else no
// more than the stream has ranges of check_range_bytes, nor than the
// descriptors this process can still open leave one each (and one for the
// report); at least 1.
int threads_for_files(const check_settings& settings, int wanted);

// The least share of the stream worth a thread of its own. Measured with
// reccheck -j N FILE -- COUNT on files of 1 to 64 MiB in the page cache, 15
// processors, a loaded machine (medians of 21 or 25 paired runs, time
// against -j 1's): ranges of 2 MiB took 0.66, 0.49 and 0.48 of it on 8, 16
// and 64 MiB, of 1 MiB 0.71, 0.76 and 0.72; a second run put 16 MiB at
// 0.62 with ranges of 4 MiB and 0.91 with 2 MiB, and ranges of 1 MiB or
// less lost to one thread on 1 and 4 MiB files (1.13 to 2.87).
constexpr long long check_range_bytes = 2LL << 20;

// reccheck -j: the check that reccheck's argument list argv[0, argc) asks
// for, by `threads` threads of this process (the ranks of the thread
// engine, each reading the arguments itself), with reccheck's report, byte
// for byte, on `output` and `errors`. Returns the status, or -1 with
// nothing written when the run can't be had on threads: their memory
// can't be had, or memory ran out where the check does not handle it (the
// caller then checks on one thread, which gives reccheck -j 1's answer).
// Threads that can't be started leave the check to the others. Requires:
// the list reads as a check of files for threads (threads_for_files).
int check_on_threads(int argc, const char* const* argv, int threads, int output, int errors,
                     thread_starter start = start_thread);

// The threads of -j when it is not given: the processors this process may
// run on, at most 16.
int default_check_threads();

#endif  // RECGEN_RECCHECK_THREADS_H_
