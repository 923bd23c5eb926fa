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

std::int64_t now_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One side's steps (its layouts, or its writes), as the other side waits
// for them: when the step under way started, how long a step takes and how
// far one strays from that, running means of the steps so far (0 before the
// first).
struct step_timing {
  std::atomic<std::int64_t> started{0};
  std::atomic<std::int64_t> expected{0};
  std::atomic<std::int64_t> spread{0};
};

std::int64_t begin_step(step_timing* steps) {
  const std::int64_t now = now_nanoseconds();
  steps->started.store(now, std::memory_order_relaxed);
  return now;
}

void end_step(step_timing* steps, std::int64_t started) {
  const std::int64_t took = now_nanoseconds() - started;
  const std::int64_t before = steps->expected.load(std::memory_order_relaxed);
  if (before == 0) {
    steps->expected.store(took, std::memory_order_relaxed);
    return;
  }
  const std::int64_t off = took > before ? took - before : before - took;
  steps->expected.store((3 * before + took) / 4, std::memory_order_relaxed);
  steps->spread.store((3 * steps->spread.load(std::memory_order_relaxed) + off) / 4, std::memory_order_relaxed);
}

// What the two threads of a run wait on once the spinning is over.
struct handover {
  std::mutex mutex;
  std::condition_variable changed;
};

// Changes what the other thread waits for (under the lock, so that a
// thread about to wait on the condition cannot miss it), and wakes it.
template <typename Change>
void hand_over(handover* turns, const Change& change) {
  {
    const std::lock_guard<std::mutex> lock(turns->mutex);
    change();
  }
  turns->changed.notify_all();
}

// How a waiting thread times its sleeps: how much later than asked its
// sleeps end, a running mean.
struct sleeper {
  std::int64_t lateness = 0;
};

// Tuned on two processors, tmpfs, 512 KiB blocks (a write takes about
// 170 us, 300 us on a busy machine, and a wake from a sleep comes 50 to
// 60 us late): the spinning around the other step's expected end, twice
// the steps' spread within these bounds, before it and after it, and the
// shortest sleep worth its wake. On a busy machine, where a step is often
// late, waiting on the condition 30 us past the end took most handovers
// there and 1.1 to 1.2 times the time; spinning up to a quarter of a step
// past it, into a pipe drained at 150 MB/s (3.5 ms a write, its length
// spread over 0.4 ms by the reader's pace), 4.9 times the CPU time of one
// thread.
constexpr std::int64_t least_spin_ns = 30000;
constexpr std::int64_t most_spin_ns = 60000;
constexpr std::int64_t shortest_sleep_ns = 30000;

// Waits until `ready`, where it depends on the other thread's step timed by
// `other`: sleeps until shortly before that step is expected to end, then
// spins, where waking from a condition costs the other thread's handover
// tens of microseconds; a step that runs long past what was expected (the
// first, a slow disk, a pipe's reader) is waited for on the condition.
template <typename Ready>
void wait_for(const Ready& ready, const step_timing& other, sleeper* self, handover* turns) {
  if (ready()) return;
  const std::int64_t expected = other.expected.load(std::memory_order_relaxed);
  const std::int64_t spin = std::clamp(2 * other.spread.load(std::memory_order_relaxed), least_spin_ns, most_spin_ns);
  const std::int64_t end = other.started.load(std::memory_order_relaxed) + expected;
  std::int64_t now = now_nanoseconds();
  const std::int64_t wake = end - spin - self->lateness;
  if (expected > 0 && wake - now >= shortest_sleep_ns) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(wake - now));
    now = now_nanoseconds();
    const std::int64_t late = now > wake ? now - wake : 0;
    self->lateness = (3 * self->lateness + late) / 4;
  }
  const std::int64_t give_up = std::max(now, end) + spin;
  for (int spins = 1; !ready(); ++spins) {
    if (spins % 32 == 0 && now_nanoseconds() >= give_up) {
      std::unique_lock<std::mutex> lock(turns->mutex);
      turns->changed.wait(lock, ready);
      return;
    }
    pause_briefly();
  }
}

// The stack of the thread beside the write: laying out a block and writing
// it take little, and the process's address space may be limited.
constexpr std::size_t lane_stack_bytes = std::size_t{1} << 20;

// ---- a laying thread beside the caller's writes ----------------------------

// The two blocks between the thread that lays them out and the one that
// writes them: block k of the run goes into buffer k % 2. The flags change
// under the mutex and are read without it while a thread spins.
struct block_turns {
  handover turns;
  record_block laid[2];
  std::atomic<bool> is_laid[2] = {false, false};
  std::atomic<bool> stop = false;  // a write failed: lay out no more
  step_timing layouts;
  step_timing writes;
};

// The second thread: lays out each block of the run as soon as its buffer
// has been written, up to the block of no records that ends the run.
void lay_blocks(generation_run* run, block_turns* turns) {
  const record_buffer* const buffers[2] = {&run->buffer, &run->second};
  sleeper self;
  for (std::int64_t k = 0;; ++k) {
    const int b = static_cast<int>(k % 2);
    wait_for([&] { return turns->stop.load() || !turns->is_laid[b].load(); }, turns->writes, &self, &turns->turns);
    if (turns->stop) return;
    // A buffer's lines hold its block two turns before.
    const std::int64_t started = begin_step(&turns->layouts);
    const record_block block = lay_next_block(run, *buffers[b], k < 2 ? 0 : 2 * run->buffer.capacity);
    end_step(&turns->layouts, started);
    hand_over(&turns->turns, [&] {
      turns->laid[b] = block;
      turns->is_laid[b] = true;
    });
    if (block.record_count == 0) return;
  }
}

// Every write on the caller's thread, each next block laid out on a second
// one meanwhile. False when no thread could be started (and nothing was
// laid out) or a write failed.
bool write_beside_a_laying_thread(generation_run* run, const block_writer& writer, bool* started) {
  block_turns turns;
  struct laying_work {
    generation_run* run;
    block_turns* turns;
  } work{run, &turns};
  started_thread laying;
  *started = run->start(
      [](void* context) {
        auto* w = static_cast<laying_work*>(context);
        lay_blocks(w->run, w->turns);
      },
      &work, lane_stack_bytes, &laying);
  if (!*started) return false;
  bool written = true;
  sleeper self;
  for (int b = 0;; b ^= 1) {
    wait_for([&] { return turns.is_laid[b].load(); }, turns.layouts, &self, &turns.turns);
    record_block block;
    {
      const std::lock_guard<std::mutex> lock(turns.turns.mutex);
      block = turns.laid[b];
    }
    if (block.record_count == 0) break;
    const std::int64_t write_started = begin_step(&turns.writes);
    written = writer.write(writer.context, block);
    end_step(&turns.writes, write_started);
    if (!written) break;
    hand_over(&turns.turns, [&] { turns.is_laid[b] = false; });
  }
  hand_over(&turns.turns, [&] { turns.stop = true; });
  join_thread(&laying);
  return written;
}

// ---- two lanes, each writing what it laid out --------------------------------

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
  handover turns;
  // Changed under the mutex, read without it while a lane waits.
  std::atomic<std::int64_t> turn = 0;  // the block whose write is next
  std::atomic<bool> failed = false;    // a write failed: write no more
  step_timing writes;                  // of both lanes, one at a time
};

void run_lane(generation_run* run, block_lane lane, std::int64_t k, random_jump other_block, const block_writer* writer,
              write_turns* turns) {
  const record_buffer& buffer = *lane.buffer;
  number_text number;
  sleeper self;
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
    // The block laid out, the lane's next step is its write, after the
    // other lane's write of the block before.
    wait_for([&] { return turns->failed.load() || turns->turn.load() == k; }, turns->writes, &self, &turns->turns);
    if (turns->failed) return;
    const std::int64_t started = begin_step(&turns->writes);
    const bool written =
        count == 0 ||
        writer->write(writer->context,
                      {buffer.lines.items, static_cast<std::size_t>(count * buffer.line_length), first, count});
    end_step(&turns->writes, started);
    hand_over(&turns->turns, [&] {
      turns->failed.store(!written);
      turns->turn.store(k + 1);
    });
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
  *started = run->start(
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

bool second_thread_pays(const record_layout& layout, bool random_mode) {
  if (!random_mode) return false;
  std::int64_t drawn = 0;  // columns that a draw changes, in each line
  for (const text_segment& segment : layout.segments) drawn += segment.length;
  return 2 * drawn >= layout.record_length + 2;
}

run_shape writing_shape() {
  run_shape shape;
  shape.block_bytes = beside_block_bytes;
  shape.beside = beside_the_write::where_it_pays;
  shape.processors = usable_processor_count();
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
  run->start = shape.start;
  const bool beside = shape.beside == beside_the_write::always ||
                      (shape.beside == beside_the_write::where_it_pays && shape.processors >= 2 &&
                       second_thread_pays(run->layout, run->random_mode));
  if (beside && settings.record_count > run->buffer.capacity &&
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
  bool started = false;
  bool written = false;
  switch (writer.threads) {
    case writing_threads::either:
      written = write_in_lanes(run, writer, &started);
      break;
    case writing_threads::caller:
      written = write_beside_a_laying_thread(run, writer, &started);
      break;
  }
  return started ? written : write_in_turn(run, writer);
}
