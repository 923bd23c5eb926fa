// generation/generation_run.h: a run's records, prepared once and handed out block by block.
#ifndef RECGEN_GENERATION_GENERATION_RUN_H_
#define RECGEN_GENERATION_GENERATION_RUN_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "command_line/run_failure.h"
#include "command_line/run_settings.h"
#include "generation/kernels/draw_kernels.h"
#include "generation/number_text.h"
#include "generation/random_records.h"
#include "generation/random_source.h"
#include "generation/record_buffer.h"
#include "generation/record_layout.h"
#include "system/system_io.h"

// Consecutive lines of a run, each a record and CR LF: records
// [first_record, first_record + record_count), in `size` bytes at `data`.
struct record_block {
  const char* data = nullptr;
  std::size_t size = 0;
  std::int64_t first_record = 0;
  std::int64_t record_count = 0;  // 0 once the run is complete
};

// How a run starts its second thread: start_thread, or in tests one that
// fails.
using thread_starter = bool (*)(void (*body)(void*), void* context, std::size_t stack_bytes, started_thread* thread);

// Whether a run lays out each next block on a second thread while the one
// before is written.
enum class beside_the_write : std::uint8_t {
  never,          // one block, laid out in turn with the writes
  where_it_pays,  // with `processors` two or more, where second_thread_pays
  always,         // whatever the layout and processors (tests)
};

// Where a run starts, how its blocks are sized and how random mode computes
// its draws. A run from first_record n of `record_count` records gives lines
// n to n + record_count - 1 of the file of the whole run, in both modes, so
// that several writers can each write a range. Tests start at record
// numbers of ten digits, cross many block boundaries with small blocks and
// run each draw kernel the machine can run; a run of recgen takes the
// defaults.
struct run_shape {
  std::int64_t first_record = 0;
  std::int64_t block_bytes = block_target_bytes;
  // One that can_run; none: the fastest that can, the processor checked
  // once, in prepare_run.
  std::optional<draw_kernel> kernel = std::nullopt;
  // A second block, so that write_run_blocks lays out each next block on a
  // second thread while the caller writes the one before. Taken only by
  // runs of more than one block.
  beside_the_write beside = beside_the_write::never;
  int processors = 1;  // that the run may use, for where_it_pays
  thread_starter start = start_thread;
};

// The size of a block of a run that writes a file, on one thread or two:
// small enough that a block stays in the cache of the processor that laid
// it out until it is written. Against two of 2 MiB, in lanes on two
// processors (11 pairs each): 0.78 to 0.98 of the time over six layouts,
// and 0.92 to 1.04 with two of 1 MiB (bench/README.md). On one thread,
// against one block of 2 MiB, narrow fields side by side took 0.86 to 0.94
// of the time (7 pairs, one processor, tmpfs), plain records within 0.04.
constexpr std::int64_t beside_block_bytes = std::int64_t{512} << 10;

// True where laying out a block of `layout` costs enough against its write
// that a second thread, laying out the next block while one is written,
// gains more than its handovers cost: random records whose draws fill at
// least half of each line. Sequential blocks rewrite only the digits that
// changed, and random lines of a few narrow fields in long "-" fill change
// little of each line: their layout costs less than about a quarter of
// the write, and one thread keeps up with the write alone.
bool second_thread_pays(const record_layout& layout, bool random_mode);

// The shape of a run that writes a file: blocks of beside_block_bytes,
// laid out beside the writes where the process may use more than one
// processor (usable_processor_count) and second_thread_pays.
run_shape writing_shape();

// Everything a run needs, owned by the run and obtained when it is
// prepared, and where the run stands.
struct generation_run {
  record_layout layout;
  random_plan plan;  // random mode only
  record_buffer buffer;
  // With a second thread beside the writes: the block that
  // write_run_blocks fills in turn with `buffer`, each keeping its own lines
  // (none otherwise), and in random mode the scratch of the thread that
  // fills it beside the plan's.
  record_buffer second;
  heap_array<std::uint32_t> second_states;
  thread_starter start = start_thread;
  bool random_mode = false;
  std::int64_t first = 0;  // first record of the run
  std::int64_t next = 0;   // first record of the next block
  std::int64_t end = 0;    // one past the run's last record
  number_text number;
  random_source source;
};

// Prepares the run that `settings` ask for: its layout, random plan and
// block, all the memory it will use. False when no memory can be had, with
// the memory message in *failure. Requires: `settings` as the command line
// accepts them; the run does not keep them.
bool prepare_run(const run_settings& settings, generation_run* run, run_failure* failure, const run_shape& shape = {});

// Lays out the next block of the run. Its data stays valid until the next
// call; a block of no records ends the run.
record_block next_block(generation_run* run);

// Which threads may call a block_writer's write. With `either`, each of the
// run's two threads writes the blocks it laid out itself, from its own
// cache, each call ordered after the one before by a lock: a write to a
// file descriptor may. With `caller`, every call comes from the caller's
// thread: an MPI call in a process that asked for no more than
// MPI_THREAD_FUNNELED.
enum class writing_threads : std::uint8_t { caller, either };

// A caller's write of one block. It is called once per block, one call
// at a time, in the run's order; the block's data stays valid until it
// returns. True when the block was written.
struct block_writer {
  bool (*write)(void* context, const record_block& block) = nullptr;
  void* context = nullptr;
  writing_threads threads = writing_threads::caller;
};

// Hands the rest of the run's blocks to `writer`, in order, until the run
// is complete or a write fails: false then, and no later block is handed
// over. Where the run has a second block, a second thread lays out blocks
// while `writer` writes the one before: each next block, which the
// caller's thread writes (writing_threads::caller), or every other block,
// which it writes itself in its turn (either). The second thread touches
// nothing but the run and, in its turn, `writer`. A thread that waits for
// the other's step sleeps until shortly before that step is expected to
// end (each kind of step timed as the run goes) and then spins: a wake
// from a condition variable at each handover cost about a tenth of the
// time, and spinning throughout a second processor's worth of CPU time.
// Elsewhere, or where no thread can be started, the blocks are laid out
// in turn with the writes, as next_block does. Requires: no block of the
// run taken by next_block before.
bool write_run_blocks(generation_run* run, const block_writer& writer);

#endif  // RECGEN_GENERATION_GENERATION_RUN_H_
