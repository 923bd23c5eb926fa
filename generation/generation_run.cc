// generation/generation_run.cc: a run's records, prepared once and handed out block by block.
#include "generation/generation_run.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "generation/sequential_blocks.h"
#include "generation/system_io.h"

namespace {

// Lays the run's next block into `buffer`, which holds the block of
// records `shift` before it (0: only its fill).
record_block lay_next_block(generation_run* run, const record_buffer& buffer, std::int64_t shift) {
  const std::int64_t first = run->next;
  const std::int64_t count = std::min(buffer.capacity, run->end - first);
  if (count <= 0) return {buffer.lines.items, 0, first, 0};
  if (run->random_mode) {
    fill_random_block(run->plan, buffer.lines.items, buffer.line_length, count, &run->source);
  } else {
    lay_sequential_block(run->layout, buffer, first, count, shift, &run->number);
  }
  run->next = first + count;
  return {buffer.lines.items, static_cast<std::size_t>(count * buffer.line_length), first, count};
}

bool write_in_turn(generation_run* run, const block_writer& writer) {
  for (;;) {
    const record_block block = next_block(run);
    if (block.record_count == 0) return true;
    if (!writer.write(writer.context, block)) return false;
  }
}

// The two blocks between the thread that lays them out and the one that
// writes them: block k of the run goes into buffer k % 2.
struct block_turns {
  std::mutex mutex;
  std::condition_variable changed;
  record_block laid[2];
  bool is_laid[2] = {false, false};
  bool stop = false;  // a write failed: lay out no more
};

// The second thread: lays out each block of the run as soon as its buffer
// has been written, up to the block of no records that ends the run.
void lay_blocks(generation_run* run, block_turns* turns) {
  const record_buffer* const buffers[2] = {&run->buffer, &run->second};
  for (std::int64_t k = 0;; ++k) {
    const int b = static_cast<int>(k % 2);
    {
      std::unique_lock<std::mutex> lock(turns->mutex);
      turns->changed.wait(lock, [&] { return turns->stop || !turns->is_laid[b]; });
      if (turns->stop) return;
    }
    // A buffer's lines hold its block two turns before.
    const record_block block = lay_next_block(run, *buffers[b], k < 2 ? 0 : 2 * run->buffer.capacity);
    {
      const std::lock_guard<std::mutex> lock(turns->mutex);
      turns->laid[b] = block;
      turns->is_laid[b] = true;
    }
    turns->changed.notify_all();
    if (block.record_count == 0) return;
  }
}

}  // namespace

run_shape writing_shape() {
  run_shape shape;
  shape.fill_beside_the_write = usable_processor_count() > 1;
  return shape;
}

bool prepare_run(const run_settings& settings, generation_run* run, run_failure* failure, const run_shape& shape) {
  run->random_mode = settings.random_mode;
  run->first = shape.first_record;
  run->next = shape.first_record;
  run->end = shape.first_record + settings.record_count;
  run->source = random_source{};
  if (!make_record_layout(settings, &run->layout) ||
      (run->random_mode && !make_random_plan(run->layout, choose_kernel(shape.kernel), &run->plan)) ||
      !obtain_record_buffer(run->layout, run->random_mode, settings.record_count, shape.block_bytes, &run->buffer)) {
    return failed_for_memory(failure);
  }
  if (shape.fill_beside_the_write && settings.record_count > run->buffer.capacity &&
      !obtain_record_buffer(run->layout, run->random_mode, settings.record_count, shape.block_bytes, &run->second)) {
    return failed_for_memory(failure);
  }
  // A run that starts at record n takes the draws that the whole run's
  // record n takes.
  if (run->random_mode) {
    const random_jump skipped = repeat_jump(run->plan.record_jump, static_cast<std::uint64_t>(shape.first_record));
    run->source.state = apply_jump(skipped, run->source.state);
  }
  return true;
}

record_block next_block(generation_run* run) {
  return lay_next_block(run, run->buffer, run->next == run->first ? 0 : run->buffer.capacity);
}

bool write_run_blocks(generation_run* run, const block_writer& writer) {
  if (run->second.lines.items == nullptr) return write_in_turn(run, writer);
  block_turns turns;
  std::thread laying;
  try {
    laying = std::thread(lay_blocks, run, &turns);
  } catch (const std::system_error&) {
    return write_in_turn(run, writer);
  }
  bool written = true;
  for (int b = 0;; b ^= 1) {
    record_block block;
    {
      std::unique_lock<std::mutex> lock(turns.mutex);
      turns.changed.wait(lock, [&] { return turns.is_laid[b]; });
      block = turns.laid[b];
    }
    if (block.record_count == 0) break;
    written = writer.write(writer.context, block);
    if (!written) break;
    {
      const std::lock_guard<std::mutex> lock(turns.mutex);
      turns.is_laid[b] = false;
    }
    turns.changed.notify_all();
  }
  {
    const std::lock_guard<std::mutex> lock(turns.mutex);
    turns.stop = true;
  }
  turns.changed.notify_all();
  laying.join();
  return written;
}
