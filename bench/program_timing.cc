// bench/program_timing.cc: timing whole runs of a program.
#include "bench/program_timing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

timing run_program(const std::vector<std::string>& arguments, int expected_status) {
  // execvp takes pointers to mutable characters, so argv points into these copies, which must
  // outlive the fork.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  argv.reserve(copies.size() + 1);
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    if (expected_status != 0) dup2(null_fd, 2);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; _exit skips flushing the stdio buffers inherited from the
    // parent, which would print their text twice.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this child alone, so an earlier, larger run cannot raise its peak.
  wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected_status) {
    // This is the raw wait status: on Linux, exit code 2 prints as 512.
    std::fprintf(stderr, "%s ended with status %d\n", arguments[0].c_str(), status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

// Sorts its own copy, so the caller's order stays; needs at least one value. {4, 1, 2, 3} gives (2
// + 3) / 2 = 2.5.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
