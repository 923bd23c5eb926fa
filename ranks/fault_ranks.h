// ranks/fault_ranks.h: for tests, an engine that wraps another and fails the calls a test names (the n-th open,
// read, write, sync, set-size or allocation on one rank), forwarding every other call to the engine it wraps.
#ifndef RECGEN_RANKS_FAULT_RANKS_H_
#define RECGEN_RANKS_FAULT_RANKS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ranks/ranks.h"
#include "ranks/thread_ranks.h"

// The calls that a fault can fail. An open counts the shared file's, a
// file of the rank's own and an input's; a write, the shared file's and a
// file of the rank's own (the report's included); an allocation, each one
// that asks allocation_hook (generation/heap_array.h).
enum class fault_kind : std::uint8_t { open, read, write, sync, set_size, allocation };
inline constexpr std::size_t fault_kind_count = 6;

// The call that fails: the `nth` (from 1; 0: every one) call of `kind` on
// rank `rank` (-1: none fails). A failed open, read, sync or set-size
// fails with EIO; a failed write writes the first half of its bytes, then
// fails; a failed allocation is refused as by a full heap.
struct fault_plan {
  fault_kind kind = fault_kind::open;
  int rank = -1;
  int nth = 1;
};

// The calls of each kind that a rank made, failed ones included.
using fault_counts = std::array<std::int64_t, fault_kind_count>;

// One run under the fault engine: the plan, what each rank runs, and
// each rank's counts (sized to the ranks before the run).
struct fault_run {
  fault_plan plan;
  rank_body body = nullptr;
  void* context = nullptr;
  std::vector<fault_counts> counts;
};

// A rank_body: runs `run`'s body (a fault_run) on the ranks of `world`
// wrapped in the fault engine. The calling thread is the rank's while
// it runs: the calls counted are the ones made on it.
int run_rank_with_faults(const ranks& world, void* run);

// run_on_threads with every rank wrapped in the fault engine and the
// allocation hook set for the run (no other run may allocate meanwhile).
bool run_on_threads_with_faults(const thread_run_options& options, fault_run* run, std::vector<int>* statuses);

// The reads of a check through the fault engine (for set_input_file_calls
// of checking/input_files.h): open_input_file and read_some, counted and
// failed as planned for the rank of the calling thread.
int open_input_with_faults(const char* path, int* error);
std::int64_t read_input_with_faults(int fd, char* data, std::size_t size, int* error);

#endif  // RECGEN_RANKS_FAULT_RANKS_H_
