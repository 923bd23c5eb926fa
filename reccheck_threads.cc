// reccheck_threads.cc: reccheck -j: the check of files by threads of this process, on the thread engine of ranks.
#include "reccheck_threads.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "checking/check_command_line.h"
#include "checking/check_settings.h"
#include "checking/input_files.h"
#include "command_line/run_failure.h"
#include "many_readers/rank_checker.h"
#include "ranks/thread_ranks.h"
#include "system/system_io.h"

namespace {

// What a thread of a check takes, with room: a check of 64 MiB against
// recgen's command line passed from 9 MiB of address space at -j 1, 12 at
// -j 2 and 31 at -j 16 (prlimit --as in 1 MiB steps), 1.5 MiB for each
// thread beyond the first, and about 4 MiB of the first's are taken after
// the threads are chosen.
constexpr std::size_t memory_of_a_thread = std::size_t{3} << 20;

// The threads, at most `wanted`, whose memory can be had now, each taking
// memory_of_a_thread: found by taking it and giving it back, so that a
// check does not start on more threads than the memory left to the
// process can carry.
int threads_with_memory(int wanted) {
  std::array<char*, most_check_threads + 1> taken{};
  int blocks = 0;
  while (blocks <= wanted && blocks <= most_check_threads) {
    char* block = new (std::nothrow) char[memory_of_a_thread];
    if (block == nullptr) break;
    taken[static_cast<std::size_t>(blocks++)] = block;
  }
  for (int i = 0; i < blocks; ++i) delete[] taken[static_cast<std::size_t>(i)];
  return blocks - 1;  // the first thread's block and one for the rest
}

}  // namespace

int threads_for_files(const check_settings& settings, int wanted) {
  // -t: the ranges are shared by the lines' length in the files, which
  // differs from the one checked; one thread reads them.
  if (settings.lf_lines) return 1;
  std::int64_t bytes = 0;
  for (int i = 0; i < settings.file_count; ++i) {
    const char* path = settings.files[static_cast<std::size_t>(i)];
    file_identity identity;
    int error = 0;
    if (is_standard_input(path) || !identify_path(path, &identity, &error) || identity.kind != file_kind::regular) {
      return 1;
    }
    bytes += identity.size;
  }
  const std::int64_t ranges = bytes / check_range_bytes;
  int threads = ranges < wanted ? static_cast<int>(ranges) : wanted;
  if (threads > 1) threads = spare_descriptors(threads + 1) - 1;
  if (threads > 1) threads = threads_with_memory(threads);
  return threads > 1 ? threads : 1;
}

namespace {

struct thread_check {
  int argc = 0;
  const char* const* argv = nullptr;
};

int check_as_thread(const ranks& world, void* context) {
  const auto* check = static_cast<const thread_check*>(context);
  check_settings settings;
  run_failure failure;
  const bool read = read_check_command_line(check->argc, check->argv, &settings, &failure);
  int status = 0;
  if (ended_on_some_rank(world, !read, failure, &status)) return status;
  rank_check_options options;
  options.program = "reccheck";
  return check_on_ranks(world, &settings, options);
}

}  // namespace

int check_on_threads(int argc, const char* const* argv, int threads, int output, int errors, thread_starter start) {
  thread_check check{argc, argv};
  thread_run_options options;
  options.count = threads;
  options.output = output;
  options.errors = errors;
  options.start = start;
  std::vector<int> statuses;
  if (!run_on_threads(options, check_as_thread, &check, &statuses)) return -1;
  return statuses[0];
}

int default_check_threads() {
  const int processors = usable_processor_count();
  return processors < 16 ? processors : 16;
}
