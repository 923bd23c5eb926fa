// ranks/fault_ranks.cc: for tests, the engine that wraps another and fails the calls a test names.
#include "ranks/fault_ranks.h"

#include <cerrno>
#include <new>
#include <string>

#include "generation/heap_array.h"
#include "system/system_io.h"

namespace {

// One rank under the fault engine: the rank it wraps, and its plan and counts.
struct fault_rank {
  const ranks* inner = nullptr;
  const fault_plan* plan = nullptr;
  fault_counts* counts = nullptr;
};

// The rank whose calls this thread makes; null on a thread of no rank
// (such as a thread that lays out blocks beside a write), whose calls are
// neither counted nor failed.
thread_local fault_rank* current = nullptr;

// Counts a call of `kind` on this thread's rank; true where it is to fail.
bool fails(fault_kind kind) {
  fault_rank* rank = current;
  if (rank == nullptr) return false;
  // Counted before the comparison, so nth starts at 1: with nth 2 the first call passes, the
  // second fails and the third passes again, while nth 0 fails every call of the kind on the
  // planned rank. Other ranks count their calls too but fail none.
  const std::int64_t call = ++(*rank->counts)[static_cast<std::size_t>(kind)];
  const fault_plan& plan = *rank->plan;
  return plan.rank == rank->inner->rank && plan.kind == kind && (plan.nth == 0 || plan.nth == call);
}

// engine must point to the fault_rank that run_rank_with_faults put there. The forwarding calls
// hand on the inner ranks, so that the wrapped engine gets its own engine pointer and not this
// one.
const ranks& inner_of(const ranks& world) { return *static_cast<const fault_rank*>(world.engine)->inner; }

// This and the four calls below forward without asking fails, so messages between ranks are
// neither counted nor failed.
void all_gather(const ranks& world, const void* mine, std::size_t size, void* all) {
  const ranks& inner = inner_of(world);
  inner.calls->all_gather(inner, mine, size, all);
}

void broadcast(const ranks& world, int root, void* data, std::size_t size) {
  const ranks& inner = inner_of(world);
  inner.calls->broadcast(inner, root, data, size);
}

void sum_at_root(const ranks& world, std::uint64_t* items, std::size_t count) {
  const ranks& inner = inner_of(world);
  inner.calls->sum_at_root(inner, items, count);
}

void send(const ranks& world, int to, const char* data, std::size_t size) {
  const ranks& inner = inner_of(world);
  inner.calls->send(inner, to, data, size);
}

std::string receive(const ranks& world, int from) {
  const ranks& inner = inner_of(world);
  return inner.calls->receive(inner, from);
}

// The shared file's handle here is the wrapped engine's own open of it.
shared_file* inner_file(shared_file* file) { return static_cast<shared_file*>(file->handle); }

bool open_shared(const char* path, shared_file* file, std::string* why) {
  // One open count covers shared, own and input files together: after one open_own, the next
  // open_shared on that rank is call 2.
  if (fails(fault_kind::open)) {
    *why = system_error_text(EIO);
    return false;
  }
  auto* inner = new (std::nothrow) shared_file;
  if (inner == nullptr) {
    *why = "Insufficient memory!";
    return false;
  }
  if (!open_shared_file(current->inner->files, path, inner, why)) {
    // The handle is set only on success, so a failed open must free inner here.
    delete inner;
    return false;
  }
  file->handle = inner;
  return true;
}

bool write_shared(shared_file* file, std::int64_t offset, const char* data, std::size_t size, std::int64_t* written) {
  if (fails(fault_kind::write)) {
    // A failing write still has the wrapped engine write the first half, 50 bytes of 100, with the
    // same written counter, so the caller meets a partly written range. The result is false even
    // when that half succeeds.
    write_shared_at(inner_file(file), offset, data, size / 2, written);
    return false;
  }
  return write_shared_at(inner_file(file), offset, data, size, written);
}

bool sync_shared_file(shared_file* file) { return !fails(fault_kind::sync) && sync_shared(inner_file(file)); }

bool size_shared(shared_file* file, std::int64_t size) {
  return !fails(fault_kind::set_size) && set_shared_size(inner_file(file), size);
}

// Closing has no fault of its own. The inner file is freed whether or not its close succeeded, so
// the result is taken first.
bool close_shared_file(shared_file* file) {
  shared_file* inner = inner_file(file);
  const bool closed = close_shared(inner);
  delete inner;
  file->handle = nullptr;
  return closed;
}

int open_own(const char* path, bool may_create, bool* created, int* error) {
  if (fails(fault_kind::open)) {
    *error = EIO;
    return -1;
  }
  return current->inner->own_files->open(path, may_create, created, error);
}

bool write_own(int fd, const char* data, std::size_t size, int* error) {
  const own_file_calls& inner = *current->inner->own_files;
  if (fails(fault_kind::write)) {
    // EIO is set after the half write, so that it replaces whatever that call leaves in *error.
    inner.write(fd, data, size / 2, error);
    *error = EIO;
    return false;
  }
  return inner.write(fd, data, size, error);
}

bool size_own(int fd, std::int64_t size, int* error) {
  if (fails(fault_kind::set_size)) {
    *error = EIO;
    return false;
  }
  return current->inner->own_files->set_size(fd, size, error);
}

bool close_own(int fd) { return current->inner->own_files->close(fd); }

bool allocation_fails() { return fails(fault_kind::allocation); }

constexpr rank_calls fault_calls = {all_gather, broadcast, sum_at_root, send, receive};
constexpr shared_file_calls fault_files = {open_shared, write_shared, sync_shared_file, size_shared, close_shared_file};
constexpr own_file_calls fault_own_files = {open_own, write_own, size_own, close_own};

}  // namespace

int run_rank_with_faults(const ranks& world, void* run) {
  auto* faults = static_cast<fault_run*>(run);
  // This lives in the stack frame, and both wrapped.engine and current point to it, so body must
  // be done with it before the return; clearing current keeps the thread from reaching a dead
  // frame later.
  fault_rank rank{&world, &faults->plan, &faults->counts[static_cast<std::size_t>(world.rank)]};
  ranks wrapped = world;
  wrapped.calls = &fault_calls;
  wrapped.engine = &rank;
  wrapped.files = &fault_files;
  wrapped.own_files = &fault_own_files;
  current = &rank;
  const int status = faults->body(wrapped, faults->context);
  current = nullptr;
  return status;
}

bool run_on_threads_with_faults(const thread_run_options& options, fault_run* run, std::vector<int>* statuses) {
  // Each rank keeps a pointer to its own element, so the vector gets its full size and fresh
  // counts before any rank starts.
  run->counts.assign(static_cast<std::size_t>(options.count), fault_counts{});
  allocation_hook = allocation_fails;
  const bool ran = run_on_threads(options, run_rank_with_faults, run, statuses);
  allocation_hook = nullptr;
  return ran;
}

int open_input_with_faults(const char* path, int* error) {
  if (fails(fault_kind::open)) {
    *error = EIO;
    return -1;
  }
  return open_input_file(path, error);
}

std::int64_t read_input_with_faults(int fd, char* data, std::size_t size, int* error) {
  // Unlike a failing write, a failing read moves no bytes.
  if (fails(fault_kind::read)) {
    *error = EIO;
    return -1;
  }
  return read_some(fd, data, size, error);
}
