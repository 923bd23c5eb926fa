// ranks/ranks.h: what the ranks of a run need of one another, whatever carries it (MPI between processes, or threads
// of one process): agreement, collectives and messages, the engine's way to the one file they write, and each rank's
// way to the files it writes alone.
#ifndef RECGEN_RANKS_RANKS_H_
#define RECGEN_RANKS_RANKS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line/run_failure.h"
#include "ranks/own_files.h"
#include "ranks/shared_file.h"

struct ranks;

// What an engine does between ranks; the free functions below are how the
// programs call it.
struct rank_calls {
  // Every rank's `size` bytes at `mine`, in rank order, into all[count * size).
  void (*all_gather)(const ranks& world, const void* mine, std::size_t size, void* all);
  // data[0, size) of rank `root`, into data on every rank.
  void (*broadcast)(const ranks& world, int root, void* data, std::size_t size);
  // At rank 0, items[i] becomes the sum of every rank's items[i].
  void (*sum_at_root)(const ranks& world, std::uint64_t* items, std::size_t count);
  // Bytes to one rank, in order; receive waits for them.
  void (*send)(const ranks& world, int to, const char* data, std::size_t size);
  std::string (*receive)(const ranks& world, int from);
};

// One rank of a run, as its engine gives it.
struct ranks {
  int rank = 0;
  int count = 1;
  std::string host;  // the name of the machine it runs on
  int output = 1;    // this rank's standard output and standard error
  int errors = 2;
  // The run's ranks on this rank's machine (sharing its memory), this one
  // among them.
  int ranks_on_host = 1;
  // False where the engine lets a rank start no thread beside the one that
  // calls it (an MPI library below MPI_THREAD_FUNNELED).
  bool may_start_threads = true;
  const rank_calls* calls = nullptr;
  void* engine = nullptr;
  const shared_file_calls* files = nullptr;             // how this engine writes the one file of a run
  const own_file_calls* own_files = &system_own_files;  // how this rank writes a file of its own
};

// Agreement: every rank calls, every rank gets the same answer.
bool on_every_rank(const ranks& world, bool value);
int highest_on_ranks(const ranks& world, int value);
std::int64_t lowest_on_ranks(const ranks& world, std::int64_t value);
std::int64_t sum_on_ranks(const ranks& world, std::int64_t value);
// The lowest rank for which `failed` holds, or world.count for none.
int lowest_rank_where(const ranks& world, bool failed);
void wait_for_every_rank(const ranks& world);

// Every rank's value, in rank order, on every rank.
template <typename T>
std::vector<T> values_of_ranks(const ranks& world, const T& mine) {
  std::vector<T> all(static_cast<std::size_t>(world.count));
  world.calls->all_gather(world, &mine, sizeof(T), all.data());
  return all;
}

inline void broadcast(const ranks& world, int root, void* data, std::size_t size) {
  world.calls->broadcast(world, root, data, size);
}
template <typename T>
void broadcast_value(const ranks& world, int root, T* value) {
  world.calls->broadcast(world, root, value, sizeof(T));
}

inline void sum_at_root(const ranks& world, std::uint64_t* items, std::size_t count) {
  world.calls->sum_at_root(world, items, count);
}
inline void send_bytes(const ranks& world, int to, const std::string& bytes) {
  world.calls->send(world, to, bytes.data(), bytes.size());
}
inline std::string receive_bytes(const ranks& world, int from) { return world.calls->receive(world, from); }

// This rank's own open of the one file of the run (see shared_file.h).
inline bool open_shared(const ranks& world, const char* path, shared_file* file, std::string* why) {
  return open_shared_file(world.files, path, file, why);
}

// This rank's text on its standard output or standard error.
void write_output(const ranks& world, const std::string& text);
void write_errors(const ranks& world, const std::string& text);

// Rank 0 writes the failure's message; every rank waits for it (a message
// written after the other ranks have ended may be lost with them), and
// returns its status.
int end_with(const ranks& world, const run_failure& failure);

// True on every rank where `failed` holds on some rank (as where every
// rank reads the command line, which one rank alone fails where it finds
// no memory): then rank 0 has written the lowest such rank's `failure`,
// every rank has waited for it, and *status is its status on every rank.
bool ended_on_some_rank(const ranks& world, bool failed, const run_failure& failure, int* status);

// True when some rank's `text` is not empty: then rank 0 has written the
// lowest such rank's on its standard error, and every rank has waited for
// it.
bool any_failed(const ranks& world, const std::string& text);

#endif  // RECGEN_RANKS_RANKS_H_
