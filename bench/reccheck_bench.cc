// bench/reccheck_bench.cc: reccheck's checks of one file, side by side with `cat FILE >/dev/null`.
//
// Writes the file once with recgen, then for each case runs `cat` and
// reccheck in alternating pairs on it (from the page cache, or from tmpfs)
// and prints the medians, the median of the pairs' ratios (each pair ran
// side by side, so a slow spell of a shared machine touches both) and
// reccheck's peak resident memory. With --against OTHER (another build of
// reccheck, such as one of the last release), it then times the intact
// checks on one thread in alternating pairs with OTHER's and prints the
// median of the pairs' ratios: run it pinned to one processor (bench/run
// --cpu N), so that the two share it alike. It prints figures and asserts
// nothing.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/program_timing.h"

namespace {

struct options {
  std::string recgen = "recgen";
  std::string reccheck = "reccheck";
  std::string directory = ".";  // bench/run gives a tmpfs where there is one
  std::string against;          // another reccheck to pair with; none: no such table
  int pairs = 5;
  double scale = 1.0;
};

options read_options(int argc, char** argv) {
  bench_options given = read_bench_options(argc, argv);
  options o;
  o.recgen = take_text(&given, "--recgen", o.recgen);
  o.reccheck = take_text(&given, "--reccheck", o.reccheck);
  o.directory = take_text(&given, "--dir", o.directory);
  o.against = take_text(&given, "--against", o.against);
  o.pairs = take_count(&given, "--pairs", o.pairs);
  o.scale = take_number(&given, "--scale", o.scale);
  refuse_unknown_options(given);
  return o;
}

struct check_case {
  std::string name;
  std::vector<std::string> options;  // before the file
  bool with_command_line;
  bool damaged = false;  // the copy with three changed records, whose records are named
  bool random = false;   // against the command line with -r: every line differs, the naming tables fill
};

// A copy of the file with one digit changed in three records, spread
// over it: each record is then missing and a line foreign.
void write_damaged_copy(const std::string& path, const std::string& copy, long long count) {
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
  for (const long long record : {count / 5, count / 2, count - 1}) {
    const long long at = record * 82 + 12;  // in the number field at columns 11 to 19
    file.seekg(at);
    const char digit = static_cast<char>(file.get());
    file.seekp(at);
    file.put(digit == '9' ? '0' : static_cast<char>(digit + 1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const options o = read_options(argc, argv);
  const long long count = std::max(1LL, static_cast<long long>(12500000 * o.scale));
  const std::vector<std::string> command_line = {
      "-l80", "1:10", "11:9", "21:20", "41:10", "61:20", std::to_string(count)};
  const std::string path = o.directory + "/reccheck-bench.dat";
  std::vector<std::string> write = {o.recgen, "-f" + path};
  write.insert(write.end(), command_line.begin(), command_line.end());
  run_program(write);

  const std::vector<check_case> cases = {
      {"alone (shape, checksum)", {}, false},
      {"-e -- (bytes, one hash)", {"-e"}, true},
      {"-- (two hashes)", {}, true},
      {"-- 3 records named", {}, true, true},
      {"-- -r, all differ, named", {}, true, false, true},
  };
  const std::string damaged_path = o.directory + "/reccheck-bench-damaged.dat";
  write_damaged_copy(path, damaged_path, count);
  std::printf("file: recgen -l80 1:10 11:9 21:20 41:10 61:20 %lld, %lld bytes\n", count, count * 82);
  std::printf("%-24s %9s %9s %7s %9s\n", "case", "check s", "cat s", "ratio*", "peak RSS");
  for (const check_case& c : cases) {
    std::vector<std::string> check = {o.reccheck};
    check.insert(check.end(), c.options.begin(), c.options.end());
    check.push_back(c.damaged ? damaged_path : path);
    if (c.with_command_line) {
      check.push_back("--");
      if (c.random) check.push_back("-r");
      check.insert(check.end(), command_line.begin(), command_line.end());
    }
    const std::vector<std::string> cat = {"cat", path};
    run_program(cat);  // the file in the cache before the first pair
    std::vector<double> check_times;
    std::vector<double> cat_times;
    std::vector<double> ratios;
    long peak_kib = 0;
    for (int pair = 0; pair < o.pairs; ++pair) {
      cat_times.push_back(run_program(cat).seconds);
      const timing t = run_program(check, c.damaged || c.random ? 2 : 0);
      check_times.push_back(t.seconds);
      ratios.push_back(t.seconds / cat_times.back());
      peak_kib = std::max(peak_kib, t.peak_kib);
    }
    std::printf("%-24s %9.3f %9.3f %7.3f %5.1f MiB\n", c.name.c_str(), median(check_times), median(cat_times),
                median(ratios), static_cast<double>(peak_kib) / 1024);
    std::fflush(stdout);
  }
  std::printf("* median of the ratios of the pairs\n");
  if (!o.against.empty()) {
    std::printf("\nagainst %s, -j 1, in alternating pairs\n", o.against.c_str());
    std::printf("%-24s %9s %9s %7s %7s %7s\n", "case", "check s", "other s", "ratio*", "lowest", "highest");
    for (const check_case& c : cases) {
      if (c.damaged) continue;
      std::vector<std::string> tail = {"-j1"};
      tail.insert(tail.end(), c.options.begin(), c.options.end());
      tail.push_back(path);
      if (c.with_command_line) {
        tail.push_back("--");
        tail.insert(tail.end(), command_line.begin(), command_line.end());
      }
      std::vector<std::string> check = {o.reccheck};
      std::vector<std::string> other = {o.against};
      check.insert(check.end(), tail.begin(), tail.end());
      other.insert(other.end(), tail.begin(), tail.end());
      run_program(other);  // the file in the cache before the first pair
      std::vector<double> check_times;
      std::vector<double> other_times;
      std::vector<double> ratios;
      for (int pair = 0; pair < o.pairs; ++pair) {
        // Which of the two goes first alternates, so that neither always
        // finds the caches as the other left them.
        const bool other_first = pair % 2 == 0;
        if (other_first) other_times.push_back(run_program(other).seconds);
        check_times.push_back(run_program(check).seconds);
        if (!other_first) other_times.push_back(run_program(other).seconds);
        ratios.push_back(check_times.back() / other_times.back());
      }
      std::printf("%-24s %9.3f %9.3f %7.3f %7.3f %7.3f\n", c.name.c_str(), median(check_times), median(other_times),
                  median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
      std::fflush(stdout);
    }
    std::printf("* median of the ratios of the pairs\n");
  }
  unlink(path.c_str());
  unlink(damaged_path.c_str());
  return 0;
}
