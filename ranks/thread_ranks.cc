// ranks/thread_ranks.cc: the ranks of a run as threads of one process, meeting at a barrier.
#include "ranks/thread_ranks.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "ranks/positioned_file.h"
#include "system/system_io.h"

namespace {

// A message waiting for its rank: who sent it, and its bytes.
struct letter {
  int from = 0;
  std::string bytes;
};

// What the threads of one run share. A collective is two meetings: at the
// first every rank has posted where its data is, between them each reads
// what it needs of the others', and at the second every rank is done
// reading, so that the data may change again.
struct thread_world {
  int count = 1;
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  std::atomic<std::uint64_t> meetings{0};
  std::vector<const void*> posted;
  // Each rank's messages, in the order sent: one box a rank, so that a run's
  // memory grows with its ranks, not with their pairs.
  std::vector<std::deque<letter>> mail;
  // Set when a rank has left its body by an exception: every rank waiting
  // at a meeting or for a message, or coming to one, leaves too.
  std::atomic<bool> abandoned{false};
};

// Thrown at a rank that waits for another that has left by an exception;
// caught where the rank's body is called.
struct rank_abandoned {};

thread_world& world_of(const ranks& world) { return *static_cast<thread_world*>(world.engine); }

// A rank that waits at a meeting looks this many times, yielding the
// processor between looks, before it sleeps: the ranks of a check meet
// often, briefly, and a sleep and a wake-up for each meeting took most of
// the time of small checks (about 2.6 ms a check of 2 files at 7 ranks,
// where one wake-up is some microseconds).
constexpr int looks_before_sleeping = 200;

void leave_if_abandoned(const thread_world& shared) {
  if (shared.abandoned.load(std::memory_order_acquire)) throw rank_abandoned{};
}

void meet(thread_world& shared) {
  std::unique_lock<std::mutex> lock(shared.mutex);
  leave_if_abandoned(shared);
  const std::uint64_t meeting = shared.meetings.load(std::memory_order_relaxed);
  if (++shared.arrived == shared.count) {
    shared.arrived = 0;
    shared.meetings.store(meeting + 1, std::memory_order_release);
    shared.changed.notify_all();
    return;
  }
  lock.unlock();
  for (int look = 0; look < looks_before_sleeping; ++look) {
    if (shared.meetings.load(std::memory_order_acquire) != meeting) return;
    leave_if_abandoned(shared);
    std::this_thread::yield();
  }
  lock.lock();
  shared.changed.wait(lock, [&] {
    return shared.meetings.load(std::memory_order_acquire) != meeting ||
           shared.abandoned.load(std::memory_order_acquire);
  });
  if (shared.meetings.load(std::memory_order_acquire) == meeting) throw rank_abandoned{};
}

// Posts `data` as this rank's and waits until every rank has posted.
void post(const ranks& world, const void* data) {
  thread_world& shared = world_of(world);
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.posted[static_cast<std::size_t>(world.rank)] = data;
  }
  meet(shared);
}

const void* posted_by(const ranks& world, int rank) { return world_of(world).posted[static_cast<std::size_t>(rank)]; }

void all_gather(const ranks& world, const void* mine, std::size_t size, void* all) {
  post(world, mine);
  for (int r = 0; r < world.count; ++r) {
    std::memcpy(static_cast<char*>(all) + static_cast<std::size_t>(r) * size, posted_by(world, r), size);
  }
  meet(world_of(world));
}

void broadcast(const ranks& world, int root, void* data, std::size_t size) {
  post(world, data);
  if (world.rank != root && size > 0) std::memcpy(data, posted_by(world, root), size);
  meet(world_of(world));
}

void sum_at_root(const ranks& world, std::uint64_t* items, std::size_t count) {
  post(world, items);
  if (world.rank == 0) {
    for (int r = 1; r < world.count; ++r) {
      const auto* theirs = static_cast<const std::uint64_t*>(posted_by(world, r));
      for (std::size_t i = 0; i < count; ++i) items[i] += theirs[i];
    }
  }
  meet(world_of(world));
}

void send(const ranks& world, int to, const char* data, std::size_t size) {
  thread_world& shared = world_of(world);
  letter message{world.rank, std::string(data, size)};
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.mail[static_cast<std::size_t>(to)].push_back(std::move(message));
  shared.changed.notify_all();
}

// The first message from `from` in this rank's box, or its end.
std::deque<letter>::iterator first_from(std::deque<letter>& box, int from) {
  auto each = box.begin();
  while (each != box.end() && each->from != from) ++each;
  return each;
}

std::string receive(const ranks& world, int from) {
  thread_world& shared = world_of(world);
  std::unique_lock<std::mutex> lock(shared.mutex);
  std::deque<letter>& box = shared.mail[static_cast<std::size_t>(world.rank)];
  shared.changed.wait(
      lock, [&] { return first_from(box, from) != box.end() || shared.abandoned.load(std::memory_order_acquire); });
  const auto found = first_from(box, from);
  if (found == box.end()) throw rank_abandoned{};
  std::string message = std::move(found->bytes);
  box.erase(found);
  return message;
}

constexpr rank_calls thread_calls = {all_gather, broadcast, sum_at_root, send, receive};

// Where the threads of a run wait until all are started.
struct thread_gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

// A rank's stack. The test suite's checks on threads all pass with stacks
// of 32 KiB, and one (a check of random records against recgen's command
// line) overflows 16 KiB: eight times the first is room for what the suite
// does not reach, and keeps 16 ranks' stacks to 4 MiB where 8 MiB each, a
// main thread's, took 128 MiB of address space.
constexpr std::size_t rank_stack_bytes = std::size_t{256} << 10;

struct rank_thread {
  thread_gate* gate = nullptr;
  thread_world* shared = nullptr;
  ranks world;
  rank_body body = nullptr;
  void* context = nullptr;
  int status = 0;
};

// The boundary of a rank: no exception goes past it. A rank that meets one
// (no memory where its body does not handle it, or another rank's leaving)
// has every other rank leave at its next wait.
void run_rank(rank_thread* rank) {
  try {
    rank->status = rank->body(rank->world, rank->context);
  } catch (...) {
    std::lock_guard<std::mutex> lock(rank->shared->mutex);
    rank->shared->abandoned.store(true, std::memory_order_release);
    rank->shared->changed.notify_all();
  }
}

void start_at_gate(void* started) {
  auto* rank = static_cast<rank_thread*>(started);
  {
    std::unique_lock<std::mutex> lock(rank->gate->mutex);
    rank->gate->opened.wait(lock, [&] { return rank->gate->open; });
  }
  run_rank(rank);
}

}  // namespace

bool run_on_threads(const thread_run_options& options, rank_body body, void* context, std::vector<int>* statuses) {
  thread_world shared;
  std::vector<rank_thread> ranks_of_run;
  std::vector<started_thread> threads;
  try {
    shared.posted.assign(static_cast<std::size_t>(options.count), nullptr);
    shared.mail.resize(static_cast<std::size_t>(options.count));
    ranks_of_run.resize(static_cast<std::size_t>(options.count));
    threads.reserve(static_cast<std::size_t>(options.count));
    statuses->reserve(static_cast<std::size_t>(options.count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Every thread starts at a gate, opened once no more can be started: the
  // run has the ranks whose threads started, and each learns their count
  // there.
  thread_gate gate;
  for (int r = 0; r < options.count; ++r) {
    rank_thread& rank = ranks_of_run[static_cast<std::size_t>(r)];
    rank.world.rank = r;
    rank.world.one_process = options.one_process;
    rank.world.output = options.output;
    rank.world.errors = options.errors;
    rank.world.calls = &thread_calls;
    rank.world.files = &positioned_file_calls;
    rank.world.engine = &shared;
    rank.body = body;
    rank.context = context;
    rank.gate = &gate;
    rank.shared = &shared;
  }
  for (int r = 1; r < options.count; ++r) {
    started_thread thread;
    if (!options.start(start_at_gate, &ranks_of_run[static_cast<std::size_t>(r)], rank_stack_bytes, &thread)) break;
    threads.push_back(thread);  // room reserved above
  }
  const int count = static_cast<int>(threads.size()) + 1;
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    shared.count = count;
    for (int r = 0; r < count; ++r) {
      ranks_of_run[static_cast<std::size_t>(r)].world.count = count;
      ranks_of_run[static_cast<std::size_t>(r)].world.ranks_on_host = count;
    }
    gate.open = true;
  }
  gate.opened.notify_all();
  run_rank(&ranks_of_run[0]);
  for (started_thread& thread : threads) join_thread(&thread);
  if (shared.abandoned.load()) return false;
  statuses->clear();
  for (int r = 0; r < count; ++r) statuses->push_back(ranks_of_run[static_cast<std::size_t>(r)].status);
  return true;
}
