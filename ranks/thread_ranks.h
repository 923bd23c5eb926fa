// ranks/thread_ranks.h: the ranks of a run as threads of one process.
#ifndef RECGEN_RANKS_THREAD_RANKS_H_
#define RECGEN_RANKS_THREAD_RANKS_H_

#include <cstddef>
#include <vector>

#include "ranks/ranks.h"
#include "system/system_io.h"

// How a rank's thread is started: start_thread, or a test's that fails
// where the system might.
using thread_starter = bool (*)(void (*body)(void*), void* context, std::size_t stack_bytes, started_thread* thread);

// How a run on threads is set up: its ranks and where their output goes.
struct thread_run_options {
  int count = 1;
  int output = 1;
  int errors = 2;
  // What the ranks are told of themselves (ranks::one_process): false has
  // them take the care of processes apart, as reccheck-mpi's do, which a
  // test on threads stands in for.
  bool one_process = true;
  thread_starter start = start_thread;
};

// What a rank runs: its status from its ranks and the caller's context.
using rank_body = int (*)(const ranks& world, void* context);

// Runs `body` as ranks, each on a thread of its own (rank 0 on the calling
// thread): `options.count` of them, or as many as threads could be started
// (at least rank 0), silently, and puts each rank's status in *statuses,
// whose size is the count the ranks were given. False where the run can't
// be had: with no rank run, where its own memory can't be had; or after an
// exception left a rank's body (memory ran out where the body does not
// handle it), at which every other rank left at its next wait for the
// others. No exception leaves a rank or this call.
bool run_on_threads(const thread_run_options& options, rank_body body, void* context, std::vector<int>* statuses);

#endif  // RECGEN_RANKS_THREAD_RANKS_H_
