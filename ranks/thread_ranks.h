// ranks/thread_ranks.h: the ranks of a run as threads of one process.
#ifndef RECGEN_RANKS_THREAD_RANKS_H_
#define RECGEN_RANKS_THREAD_RANKS_H_

#include <vector>

#include "ranks/ranks.h"

// How a run on threads is set up: its ranks and where their output goes.
struct thread_run_options {
  int count = 1;
  int output = 1;
  int errors = 2;
};

// What a rank runs: its status from its ranks and the caller's context.
using rank_body = int (*)(const ranks& world, void* context);

// Runs `body` as `options.count` ranks, each on a thread of its own (rank 0
// on the calling thread), and puts each rank's status in *statuses. False,
// with no rank run, where the threads cannot be started.
bool run_on_threads(const thread_run_options& options, rank_body body, void* context, std::vector<int>* statuses);

#endif  // RECGEN_RANKS_THREAD_RANKS_H_
