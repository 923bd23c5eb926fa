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

// Consecutive lines of a run, each a record and CR LF: records
// [first_record, first_record + record_count), in `size` bytes at `data`.
struct record_block {
  const char* data = nullptr;
  std::size_t size = 0;
  std::int64_t first_record = 0;
  std::int64_t record_count = 0;  // 0 once the run is complete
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
  bool fill_beside_the_write = false;
};

// The size of each of the two blocks of a run laid out beside its writes:
// small enough that a block stays in the cache of the processor that laid
// it out until it is written. Against two of 2 MiB, in lanes on two
// processors (11 pairs each): 0.78 to 0.98 of the time over six layouts,
// and 0.92 to 1.04 with two of 1 MiB (bench/README.md).
constexpr std::int64_t beside_block_bytes = std::int64_t{512} << 10;

// The shape of a run that writes a file: its blocks laid out beside the
// writes, in blocks of beside_block_bytes, where the process may use more
// than one processor. On one, a second thread only takes turns with the
// first, and costs its handovers: the run keeps one block of
// block_target_bytes.
run_shape writing_shape();

// Everything a run needs, owned by the run and obtained when it is
// prepared, and where the run stands.
struct generation_run {
  record_layout layout;
  random_plan plan;  // random mode only
  record_buffer buffer;
  // With fill_beside_the_write: the block that write_run_blocks fills in
  // turn with `buffer`, each keeping its own lines (none otherwise), and
  // in random mode the scratch of the thread that fills it beside the plan's.
  record_buffer second;
  heap_array<std::uint32_t> second_states;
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

// A caller's write of one block. It is called once per block, one call
// at a time, in the run's order; the block's data stays valid until it
// returns. True when the block was written.
struct block_writer {
  bool (*write)(void* context, const record_block& block) = nullptr;
  void* context = nullptr;
  // The calls may come from either of the run's two threads (each call
  // ordered after the one before by a lock): each thread then writes the
  // blocks it laid out itself, from its own cache. A write to a file
  // descriptor may; an MPI call in a process that asked for no more than
  // MPI_THREAD_FUNNELED may not. False: every call from the caller's
  // thread.
  bool from_either_thread = false;
};

// Hands the rest of the run's blocks to `writer`, in order, until the run
// is complete or a write fails: false then, and no later block is handed
// over. Where the run has a second block, a second thread lays out blocks
// while `writer` writes the one before: each next block, which the
// caller's thread writes, or with writer.from_either_thread every other
// block, which it writes itself in its turn. The second thread touches
// nothing but the run and, in its turn, `writer`. Elsewhere, or where no
// thread can be started, the blocks are laid out in turn with the writes,
// as next_block does. Requires: no block of the run taken by next_block
// before.
bool write_run_blocks(generation_run* run, const block_writer& writer);

#endif  // RECGEN_GENERATION_GENERATION_RUN_H_
