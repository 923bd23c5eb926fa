// generation/generation_run.cc: a run's records, prepared once and handed out block by block.
#include "generation/generation_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "generation/sequential_blocks.h"
#include "system/system_io.h"

namespace {

// Lays the run's next block into `buffer`, which holds the block of
// records `shift` before it (0: only its fill).
record_block lay_next_block(generation_run* run, const record_buffer& buffer, std::int64_t shift) {
  const std::int64_t first = run->next;
  const std::int64_t count = std::min(buffer.capacity, run->end - first);
  if (count <= 0) return {buffer.lines.items, 0, first, 0};
  if (run->random_mode) {
    fill_random_block(run->plan, buffer.lines.items, buffer.line_length, count, &run->source, run->plan.states.items);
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

// A hint to the processor that this thread spins, where it has one.
inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits a while for `ready` without sleeping: the other thread's step (a
// block's write or layout) is usually done in microseconds, and waking
// from a wait takes tens. After the first few microseconds the processor
// is offered to others too: where both threads share one processor (a
// busy or oversubscribed machine), the other gets it at once instead of
// after this one's time slice. True when `ready` came; else the caller
// waits on its condition.
template <typename Ready>
bool spin_until(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
  for (int spins = 0; !ready(); ++spins) {
    if (spins % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
    if (spins >= 1024) {
      std::this_thread::yield();
    } else {
      pause_briefly();
    }
  }
  return true;
}

// The two blocks between the thread that lays them out and the one that
// writes them: block k of the run goes into buffer k % 2. The flags change
// under the mutex and are read without it while a thread spins.
struct block_turns {
  std::mutex mutex;
  std::condition_variable changed;
  record_block laid[2];
  std::atomic<bool> is_laid[2] = {false, false};
  std::atomic<bool> stop = false;  // a write failed: lay out no more
};

// The second thread: lays out each block of the run as soon as its buffer
// has been written, up to the block of no records that ends the run.
void lay_blocks(generation_run* run, block_turns* turns) {
  const record_buffer* const buffers[2] = {&run->buffer, &run->second};
  for (std::int64_t k = 0;; ++k) {
    const int b = static_cast<int>(k % 2);
    const auto free = [&] { return turns->stop.load() || !turns->is_laid[b].load(); };
    if (!spin_until(free)) {
      std::unique_lock<std::mutex> lock(turns->mutex);
      turns->changed.wait(lock, free);
    }
    if (turns->stop) return;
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

// One of the two threads of a run whose writes may come from either: it
// lays out blocks k, k + 2, k + 4, ... of the run in its own buffer and
// writes each in its turn, so that the write reads lines that its own
// processor has just stored.
struct block_lane {
  const record_buffer* buffer;
  std::uint32_t* states;  // random mode
  random_source source;   // at the start of the lane's next block
  std::int64_t next;      // first record of the lane's next block
};

struct write_turns {
  std::mutex mutex;
  std::condition_variable changed;
  // Changed under the mutex, read without it while a lane waits.
  std::atomic<std::int64_t> turn = 0;  // the block whose write is next
  std::atomic<bool> failed = false;    // a write failed: write no more
};

// The stack of the thread beside the write: laying out a block and writing
// it take little, and the process's address space may be limited.
constexpr std::size_t lane_stack_bytes = std::size_t{1} << 20;

// Waits until block k's write is next or a write failed; true when it is
// k's turn. A lane that waits has laid out its block while the other
// writes, and the write is its own next step: it asks for the processor
// again and again for a while (its turn then comes a few microseconds after
// the other's write, where waking from a wait took tens), then waits.
bool wait_for_turn(write_turns* turns, std::int64_t k) {
  const auto ready = [&] { return turns->failed.load() || turns->turn.load() == k; };
  if (!spin_until(ready)) {
    std::unique_lock<std::mutex> lock(turns->mutex);
    turns->changed.wait(lock, ready);
  }
  return !turns->failed.load();
}

void run_lane(generation_run* run, block_lane lane, std::int64_t k, random_jump other_block, const block_writer* writer,
              write_turns* turns) {
  const record_buffer& buffer = *lane.buffer;
  number_text number;
  for (bool laid_before = false;; laid_before = true, k += 2) {
    const std::int64_t first = lane.next;
    const std::int64_t count = std::max<std::int64_t>(0, std::min(buffer.capacity, run->end - first));
    if (count > 0 && run->random_mode) {
      fill_random_block(run->plan, buffer.lines.items, buffer.line_length, count, &lane.source, lane.states);
      lane.source.state = apply_jump(other_block, lane.source.state);
    } else if (count > 0) {
      lay_sequential_block(run->layout, buffer, first, count, laid_before ? 2 * buffer.capacity : 0, &number);
    }
    lane.next = first + 2 * buffer.capacity;
    if (!wait_for_turn(turns, k)) return;
    const bool written =
        count == 0 ||
        writer->write(writer->context,
                      {buffer.lines.items, static_cast<std::size_t>(count * buffer.line_length), first, count});
    {
      const std::lock_guard<std::mutex> lock(turns->mutex);
      turns->failed.store(!written);
      turns->turn.store(k + 1);
    }
    turns->changed.notify_all();
    if (!written || count == 0) return;
  }
}

// Both lanes, the second on a thread of its own. False when no thread could
// be started (and nothing was laid out) or a write failed.
bool write_in_lanes(generation_run* run, const block_writer& writer, bool* started) {
  const std::int64_t capacity = run->buffer.capacity;
  const random_jump one_block = repeat_jump(run->plan.record_jump, static_cast<std::uint64_t>(capacity));
  block_lane lanes[2] = {{&run->buffer, run->plan.states.items, run->source, run->next},
                         {&run->second, run->second_states.items, run->source, run->next + capacity}};
  if (run->random_mode) lanes[1].source.state = apply_jump(one_block, run->source.state);
  write_turns turns;
  struct second_lane {
    generation_run* run;
    block_lane lane;
    random_jump other_block;
    const block_writer* writer;
    write_turns* turns;
  } second_work{run, lanes[1], one_block, &writer, &turns};
  started_thread second;
  *started = start_thread(
      [](void* work) {
        auto* w = static_cast<second_lane*>(work);
        run_lane(w->run, w->lane, 1, w->other_block, w->writer, w->turns);
      },
      &second_work, lane_stack_bytes, &second);
  if (!*started) return false;
  run_lane(run, lanes[0], 0, one_block, &writer, &turns);
  join_thread(&second);
  run->next = run->end;
  return !turns.failed;
}

}  // namespace

run_shape writing_shape() {
  run_shape shape;
  shape.fill_beside_the_write = usable_processor_count() > 1;
  if (shape.fill_beside_the_write) shape.block_bytes = beside_block_bytes;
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
      (!obtain_record_buffer(run->layout, run->random_mode, settings.record_count, shape.block_bytes, &run->second) ||
       (run->random_mode && !allocate(&run->second_states, static_cast<std::size_t>(run->plan.tile_lines))))) {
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
  if (writer.from_either_thread) {
    bool started = false;
    const bool written = write_in_lanes(run, writer, &started);
    return started ? written : write_in_turn(run, writer);
  }
  block_turns turns;
  struct laying_work {
    generation_run* run;
    block_turns* turns;
  } work{run, &turns};
  started_thread laying;
  if (!start_thread(
          [](void* context) {
            auto* w = static_cast<laying_work*>(context);
            lay_blocks(w->run, w->turns);
          },
          &work, lane_stack_bytes, &laying)) {
    return write_in_turn(run, writer);
  }
  bool written = true;
  for (int b = 0;; b ^= 1) {
    record_block block;
    const auto laid = [&] { return turns.is_laid[b].load(); };
    if (!spin_until(laid)) {
      std::unique_lock<std::mutex> lock(turns.mutex);
      turns.changed.wait(lock, laid);
    }
    {
      const std::lock_guard<std::mutex> lock(turns.mutex);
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
  join_thread(&laying);
  return written;
}
