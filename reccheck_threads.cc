// reccheck_threads.cc: reccheck -j: the check of files by threads of this process, on the thread engine of ranks.
#include "reccheck_threads.h"

#include <vector>

#include "checking/check_command_line.h"
#include "checking/check_settings.h"
#include "command_line/run_failure.h"
#include "many_readers/rank_checker.h"
#include "ranks/thread_ranks.h"
#include "system/system_io.h"

bool files_for_threads(const check_settings& settings) {
  // -t: the ranges are shared by the lines' length in the files, which
  // differs from the one checked; one thread reads them.
  if (settings.lf_lines) return false;
  for (int i = 0; i < settings.file_count; ++i) {
    file_identity identity;
    int error = 0;
    if (!identify_path(settings.files[static_cast<std::size_t>(i)], &identity, &error) ||
        identity.kind != file_kind::regular) {
      return false;
    }
  }
  return true;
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

int check_on_threads(int argc, const char* const* argv, int threads, int output, int errors) {
  thread_check check{argc, argv};
  thread_run_options options;
  options.count = threads;
  options.output = output;
  options.errors = errors;
  std::vector<int> statuses;
  if (!run_on_threads(options, check_as_thread, &check, &statuses)) return -1;
  return statuses[0];
}

int default_check_threads() {
  const int processors = usable_processor_count();
  return processors < 16 ? processors : 16;
}
