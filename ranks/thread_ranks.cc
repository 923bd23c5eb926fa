// ranks/thread_ranks.cc: the ranks of a run as threads of one process, meeting at a barrier.
#include "ranks/thread_ranks.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>

#include "ranks/positioned_file.h"
#include "system/system_io.h"

namespace {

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
  // Messages from one rank to another, in order: [from * count + to].
  std::vector<std::deque<std::string>> mail;
};

thread_world& world_of(const ranks& world) { return *static_cast<thread_world*>(world.engine); }

// A rank that waits at a meeting looks this many times, yielding the
// processor between looks, before it sleeps: the ranks of a check meet
// often, briefly, and a sleep and a wake-up for each meeting took most of
// the time of small checks (about 2.6 ms a check of 2 files at 7 ranks,
// where one wake-up is some microseconds).
constexpr int looks_before_sleeping = 200;

void meet(thread_world& shared) {
  std::unique_lock<std::mutex> lock(shared.mutex);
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
    std::this_thread::yield();
  }
  lock.lock();
  shared.changed.wait(lock, [&] { return shared.meetings.load(std::memory_order_acquire) != meeting; });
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
  std::string message(data, size);
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared
      .mail[static_cast<std::size_t>(world.rank) * static_cast<std::size_t>(shared.count) +
            static_cast<std::size_t>(to)]
      .push_back(std::move(message));
  shared.changed.notify_all();
}

std::string receive(const ranks& world, int from) {
  thread_world& shared = world_of(world);
  std::unique_lock<std::mutex> lock(shared.mutex);
  std::deque<std::string>& box = shared.mail[static_cast<std::size_t>(from) * static_cast<std::size_t>(shared.count) +
                                             static_cast<std::size_t>(world.rank)];
  shared.changed.wait(lock, [&] { return !box.empty(); });
  std::string message = std::move(box.front());
  box.pop_front();
  return message;
}

constexpr rank_calls thread_calls = {all_gather, broadcast, sum_at_root, send, receive};

// Where the threads of a run wait until all are started.
struct thread_gate {
  std::mutex mutex;
  std::condition_variable opened;
  int state = 0;  // 0: closed, 1: run, 2: leave
};

// A rank's thread takes the stack a process's main thread has by default:
// the check runs there as it does on one thread.
constexpr std::size_t rank_stack_bytes = std::size_t{8} << 20;

struct rank_thread {
  thread_gate* gate = nullptr;
  ranks world;
  rank_body body = nullptr;
  void* context = nullptr;
  int status = 0;
};

void run_rank(rank_thread* rank) { rank->status = rank->body(rank->world, rank->context); }

void start_at_gate(void* started) {
  auto* rank = static_cast<rank_thread*>(started);
  {
    std::unique_lock<std::mutex> lock(rank->gate->mutex);
    rank->gate->opened.wait(lock, [&] { return rank->gate->state != 0; });
    if (rank->gate->state == 2) return;
  }
  run_rank(rank);
}

}  // namespace

bool run_on_threads(const thread_run_options& options, rank_body body, void* context, std::vector<int>* statuses) {
  thread_world shared;
  std::vector<rank_thread> ranks_of_run;
  std::vector<started_thread> threads;
  try {
    shared.count = options.count;
    shared.posted.assign(static_cast<std::size_t>(options.count), nullptr);
    shared.mail.resize(static_cast<std::size_t>(options.count) * static_cast<std::size_t>(options.count));
    ranks_of_run.resize(static_cast<std::size_t>(options.count));
    threads.reserve(static_cast<std::size_t>(options.count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Every thread starts at a gate, opened once all are started; where one
  // cannot be started, the others leave without running their rank.
  thread_gate gate;
  for (int r = 0; r < options.count; ++r) {
    rank_thread& rank = ranks_of_run[static_cast<std::size_t>(r)];
    rank.world.rank = r;
    rank.world.count = options.count;
    rank.world.ranks_on_host = options.count;
    rank.world.output = options.output;
    rank.world.errors = options.errors;
    rank.world.calls = &thread_calls;
    rank.world.files = &positioned_file_calls;
    rank.world.engine = &shared;
    rank.body = body;
    rank.context = context;
    rank.gate = &gate;
  }
  bool started = true;
  for (int r = 1; r < options.count && started; ++r) {
    started_thread thread;
    started = start_thread(start_at_gate, &ranks_of_run[static_cast<std::size_t>(r)], rank_stack_bytes, &thread);
    if (started) threads.push_back(thread);  // room reserved above
  }
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.state = started ? 1 : 2;
  }
  gate.opened.notify_all();
  if (started) run_rank(&ranks_of_run[0]);
  for (started_thread& thread : threads) join_thread(&thread);
  if (!started) return false;
  statuses->clear();
  for (const rank_thread& rank : ranks_of_run) statuses->push_back(rank.status);
  return true;
}
