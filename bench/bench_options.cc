// bench/bench_options.cc: the command lines of the bench programs.
#include "bench/bench_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Takes `name` out of `options` into `value`; false where it is not there.
bool take_value(bench_options* options, const std::string& name, std::string* value) {
  const auto found = options->find(name);
  if (found == options->end()) return false;
  *value = found->second;
  // Removing what was taken leaves only the names no take_ call asked for, which
  // refuse_unknown_options relies on.
  options->erase(found);
  return true;
}

}  // namespace

bench_options read_bench_options(int argc, char** argv) {
  bench_options options;
  // Names and values are told apart by position alone: "--dir --pairs 5" stores "--pairs" as the
  // value of "--dir", then stops at i = 3 because "5" has no partner.
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 == argc) {
      std::fprintf(stderr, "option %s has no value\n", argv[i]);
      std::exit(2);
    }
    options[argv[i]] = argv[i + 1];
  }
  return options;
}

std::string take_text(bench_options* options, const std::string& name, const std::string& fallback) {
  std::string value;
  return take_value(options, name, &value) ? value : fallback;
}

int take_count(bench_options* options, const std::string& name, int fallback) {
  std::string value;
  // atoi gives 0 for text that is no number, and max lifts that, or "-3", to 1; the fallback is
  // returned unclamped.
  return take_value(options, name, &value) ? std::max(1, std::atoi(value.c_str())) : fallback;
}

double take_number(bench_options* options, const std::string& name, double fallback) {
  std::string value;
  return take_value(options, name, &value) ? std::atof(value.c_str()) : fallback;
}

void refuse_unknown_options(const bench_options& options) {
  if (options.empty()) return;
  // Call this after the last take_ function; of several leftovers, only the first in sorted order
  // is named.
  std::fprintf(stderr, "unknown option %s\n", options.begin()->first.c_str());
  std::exit(2);
}
