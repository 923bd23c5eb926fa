// tests/reccheck_limits_test.cc: reccheck on threads under limits of memory and descriptors, and on files that
// threads of one process see as one thread does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/reccheck_runs.h"
#include "tests/test_support.h"

namespace {

constexpr long mib = 1L << 20;
constexpr const char* memory_message = "reccheck: Insufficient memory!\n";

// 16-byte lines: 36 MiB, a range of 2 MiB for each of 16 threads and more.
constexpr int record_length = 14;
constexpr long big_count = 36 * mib / (record_length + 2);

std::vector<std::string> with_threads(const std::string& threads, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"-j", threads});
  return arguments;
}

bool same_run(const run_result& a, const run_result& b) {
  return a.status == b.status && a.out == b.out && a.err == b.err;
}

std::string describe(const run_result& result) {
  return "status " + std::to_string(result.status) + ", out:\n" + result.out + "err:\n" + result.err;
}

// Whether this build can sweep limits: glibc's own tool on this machine,
// with no sanitizer's runtime taking address space and descriptors.
std::string why_no_sweep() {
#if !defined(__GLIBC__)
  return "the limits here are measured for glibc";
#else
  if (under_address_sanitizer || under_thread_sanitizer) return "a sanitizer's runtime needs room of its own";
  if (!reccheck_under_test().prefix.empty()) return "an emulator needs room of its own";
  return "";
#endif
}

// The arguments of the sweeps: a good file and one with a damaged record
// (whose naming pass reads the file again), each against recgen's
// command line.
struct sweep_input {
  temp_directory directory;
  std::vector<std::vector<std::string>> checks;
  sweep_input() {
    const std::string count = std::to_string(big_count);
    EXPECT_EQ(0, run_recgen(directory.path, {"-l14", "-fgood.dat", count}).status);
    std::string damaged = read_file(directory.file("good.dat")).value_or("");
    damaged[static_cast<std::size_t>(big_count / 3 * (record_length + 2) + 4)] = 'x';
    write_file(directory.file("damaged.dat"), damaged);
    checks = {{"good.dat", "--", "-l14", count}, {"damaged.dat", "--", "-l14", count}};
  }
};

const std::vector<std::string> thread_counts = {"1", "2", "16"};

// The runs at -j 1, 2 and 16 with `options`, side by side, each with the
// arguments `arguments_for` gives for its -j.
std::vector<run_result> runs_at(const std::string& directory,
                                const std::function<std::vector<std::string>(const std::string&)>& arguments_for,
                                const run_options& options) {
  std::vector<std::future<run_result>> runs;
  runs.reserve(thread_counts.size());
  for (const std::string& threads : thread_counts) {
    runs.push_back(std::async(std::launch::async, [&, arguments = arguments_for(threads)] {
      return run_reccheck(directory, arguments, options);
    }));
  }
  std::vector<run_result> results;
  results.reserve(runs.size());
  for (std::future<run_result>& run : runs) results.push_back(run.get());
  return results;
}

bool loader_failed(const run_result& result) {
  return result.status == 127 && result.err.find("error while loading shared libraries") != std::string::npos;
}

}  // namespace

// Under every address-space limit, from where the loader starts to past
// where every run passes, -j 2 and -j 16 give -j 1's whole answer or its
// message for no memory, with status 1: threads whose memory can't be had
// are not started.
TEST(ReccheckLimits, EveryMemoryLimitGivesOneThreadsAnswerOrItsMemoryMessage) {
  if (!why_no_sweep().empty()) GTEST_SKIP() << why_no_sweep();
  sweep_input input;
  for (const std::vector<std::string>& check : input.checks) {
    SCOPED_TRACE(check[0]);
    const run_result whole = run_reccheck(input.directory.path, with_threads("1", check));
    ASSERT_NE(1, whole.status) << describe(whole);
    long floor = mib;
    run_options limited;
    for (;; floor += mib) {
      limited.address_space_limit = floor;
      // A dynamic program fails in its loader below this, a static one may
      // be stopped by a signal: the sweep starts where --version runs.
      if (run_reccheck(input.directory.path, {"--version"}, limited).status == 0) break;
      ASSERT_LT(floor, 256 * mib) << "reccheck --version never starts";
    }
    long passing_since = -1;
    for (long limit = floor; passing_since < 0 || limit <= passing_since + 16 * mib; limit += mib) {
      ASSERT_LT(limit, floor + 256 * mib) << "no limit where every run passes";
      limited.address_space_limit = limit;
      const std::vector<run_result> results = runs_at(
          input.directory.path, [&](const std::string& threads) { return with_threads(threads, check); }, limited);
      bool all_passed = true;
      for (std::size_t t = 0; t < results.size(); ++t) {
        const run_result& result = results[t];
        if ((loader_failed(result) || result.status > 128) && limit < floor + 2 * mib) continue;  // the stack moves it
        const bool passed = same_run(whole, result);
        all_passed = all_passed && passed;
        if (!passed) {
          EXPECT_TRUE(result.status == 1 && result.out.empty() && result.err == memory_message)
              << "-j " << thread_counts[t] << " at " << limit / mib << " MiB: " << describe(result);
        }
      }
      if (HasFailure()) return;
      if (!all_passed) passing_since = -1;
      if (all_passed && passing_since < 0) passing_since = limit;
    }
  }
}

// Under every limit of descriptors, -j 2 and -j 16 give what -j 1 gives
// there: threads that would have no descriptor to read with are not
// started. With -o the report takes one more.
TEST(ReccheckLimits, EveryDescriptorLimitGivesOneThreadsAnswer) {
  if (!why_no_sweep().empty()) GTEST_SKIP() << why_no_sweep();
  sweep_input input;
  const run_result whole = run_reccheck(input.directory.path, with_threads("1", input.checks[1]));
  for (const bool to_report : {false, true}) {
    const std::vector<std::string>& check = input.checks[1];
    for (int limit = 3; limit <= 24; ++limit) {
      run_options limited;
      limited.open_files_limit = limit;
      // Each -j its own report.
      const std::vector<run_result> results = runs_at(
          input.directory.path,
          [&](const std::string& threads) {
            std::vector<std::string> arguments = with_threads(threads, check);
            if (to_report) arguments.insert(arguments.begin(), {"-o", "report-" + threads + ".txt"});
            return arguments;
          },
          limited);
      const run_result& one = results[0];
      const std::string one_report = read_file(input.directory.file("report-1.txt")).value_or("<none>");
      for (std::size_t t = 1; t < results.size(); ++t) {
        const std::string& threads = thread_counts[t];
        SCOPED_TRACE("-j " + threads + (to_report ? " -o" : "") + ", " + std::to_string(limit) + " descriptors");
        // The messages name each run's own report.
        run_result named_alike = results[t];
        const std::string own_report = "report-" + threads + ".txt";
        for (std::size_t at = named_alike.err.find(own_report); at != std::string::npos;
             at = named_alike.err.find(own_report, at + 1)) {
          named_alike.err.replace(at, own_report.size(), "report-1.txt");
        }
        EXPECT_TRUE(same_run(one, named_alike)) << describe(results[t]) << "where -j 1 gives " << describe(one);
        if (to_report) {
          EXPECT_EQ(one_report, read_file(input.directory.file("report-" + threads + ".txt")).value_or("<none>"));
        }
      }
      if (limit == 24) {
        EXPECT_EQ(whole.status, one.status) << "24 descriptors are enough";
      }
      if (HasFailure()) return;
    }
  }
}

// A file that another process appends to while it is checked: the
// threads read it as one thread would, as rank 0 found it or longer,
// without refusing it as another file or naming a host or an option that
// reccheck lacks.
TEST(ReccheckThreadFiles, AFileThatGrowsIsCheckedAsOneThreadChecksIt) {
  temp_directory directory;
  const std::string path = directory.file("growing.dat");
  ASSERT_EQ(0, run_recgen(directory.path, {"-l14", "-fgrowing.dat", std::to_string(big_count)}).status);
  // Appends whole pages of whole lines, so that a reader sees whole lines,
  // at about 40 MB/s, up to 16 MiB.
  std::atomic<bool> stop{false};
  std::thread appender([&] {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    const std::string page = read_file(path).value_or("").substr(0, 4096);
    for (int pages = 0; fd >= 0 && !stop.load() && pages < 4096; ++pages) {
      if (write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (fd >= 0) close(fd);
  });
  for (int run = 0; run < 3 && !HasFailure(); ++run) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"growing.dat"}, std::vector<std::string>{"-j", "16", "growing.dat"}}) {
      const run_result result = run_reccheck(directory.path, arguments);
      EXPECT_EQ(0, result.status) << describe(result);
      EXPECT_EQ("", result.err);
      EXPECT_EQ(0U, result.out.find("records: ")) << result.out;
    }
  }
  stop = true;
  appender.join();
}

// "-" is standard input at any -j, whatever the working directory holds.
TEST(ReccheckThreadFiles, DashIsStandardInputWhateverFileHasItsName) {
  temp_directory directory;
  ASSERT_EQ(0, run_recgen(directory.path, {"-l14", "-fin.dat", "5000"}).status);
  // Large enough for several threads, were it read.
  write_file(directory.file("-"), std::string(8 * mib, 'x'));
  run_options from_file;
  from_file.input_path = directory.file("in.dat");
  const std::vector<std::vector<std::string>> checks = {{"-", "--", "-l14", "5000"}, {"in.dat", "-"}};
  for (const std::vector<std::string>& check : checks) {
    const run_result one = run_reccheck(directory.path, with_threads("1", check), from_file);
    EXPECT_EQ(0, one.status) << describe(one);
    for (const char* threads : {"2", "4", "16"}) {
      const run_result result = run_reccheck(directory.path, with_threads(threads, check), from_file);
      EXPECT_TRUE(same_run(one, result)) << "-j " << threads << ": " << describe(result);
    }
  }
}

// -j takes up to 256, on any file; above, a usage message says the range.
TEST(ReccheckThreadFiles, TakesUpTo256Threads) {
  temp_directory directory;
  ASSERT_EQ(0, run_recgen(directory.path, {"-fthree.dat", "3"}).status);
  const run_result one = run_reccheck(directory.path, {"-j", "1", "three.dat", "--", "3"});
  EXPECT_EQ(0, one.status) << describe(one);
  EXPECT_TRUE(same_run(one, run_reccheck(directory.path, {"-j", "256", "three.dat", "--", "3"})));
  const run_result refused = run_reccheck(directory.path, {"-j", "257", "three.dat"});
  EXPECT_EQ(1, refused.status);
  EXPECT_EQ(0U, refused.err.find("reccheck: invalid thread count: 257 (1 to 256)\n")) << refused.err;
}
