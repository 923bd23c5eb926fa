// tests/memory_limit_test.cc: runs under address-space limits, from below what the process needs to enough.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reference_records.h"
#include "tests/test_support.h"

namespace {

constexpr long page = 4096;
const std::string usage_line = "USAGE: recgen [-r] [-f file_name] count\n";
const std::string existing = "precious\r\n";

struct limit_case {
  const char* name;
  std::vector<std::string> arguments;  // with the count
  int record_length;
  std::vector<field_spec> fields;
  bool random_mode;
  std::int64_t count;
};

void PrintTo(const limit_case& c, std::ostream* out) { *out << c.name; }

limit_case many_fields_case() {
  limit_case c{"TwentyThousandFields", {"-l20000"}, 20000, {}, false, 120};
  for (int k = 0; k < 20000; ++k) {
    c.arguments.push_back(std::to_string(k + 1) + ":1");
    c.fields.push_back({static_cast<std::int16_t>(k), 1});
  }
  c.arguments.push_back("120");
  return c;
}

// Counts large enough that the run's block has its full size.
std::vector<limit_case> limit_cases() {
  const std::vector<std::string> fields = {"-l80", "1:10", "11:9", "21:20", "41:10", "61:20"};
  const std::vector<field_spec> specs = {{0, 10}, {10, 9}, {20, 20}, {40, 10}, {60, 20}};
  std::vector<limit_case> cases = {
      {"Plain", {"200000"}, 10, {}, false, 200000},
      {"Fielded", fields, 80, specs, false, 30000},
      {"Random", {"-r", "200000"}, 10, {}, true, 200000},
      {"RandomFielded", fields, 80, specs, true, 30000},
  };
  cases[1].arguments.push_back("30000");
  cases[3].arguments.insert(cases[3].arguments.begin(), "-r");
  cases[3].arguments.push_back("30000");
  cases.push_back(many_fields_case());
  return cases;
}

run_result run_limited(const std::string& directory, const std::vector<std::string>& arguments, long limit) {
  run_options options;
  options.output = standard_output_mode::captured;
  options.address_space_limit = limit;
  return run_recgen(directory, arguments, options);
}

// Whether the process reaches main at this limit: options are read before
// anything is allocated, so an invalid one must be reported there.
bool reaches_main(const std::string& directory, std::vector<std::string> arguments, long limit) {
  arguments.push_back("-x");
  const run_result result = run_limited(directory, arguments, limit);
  return result.status == 1 && result.err == "Invalid option: -x\n" + usage_line;
}

// Near the lowest limit at which the process reaches main, address
// randomisation decides: the stack's random offset moves what the loader
// needs by a page or two. A limit is in that band when the probe fails at
// least once in several tries; a run that ended there without reaching main
// says nothing about the tool.
bool in_randomised_band(const std::string& directory, const std::vector<std::string>& arguments, long limit) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!reaches_main(directory, arguments, limit)) return true;
  }
  return false;
}

// The lowest limit, in pages, at which `holds` is true, for a `holds` that
// is false below some limit and true from there on.
template <typename Holds>
long lowest_limit(long low, long high, Holds holds) {
  while (low < high) {
    const long middle = low + (high - low) / page / 2 * page;
    if (holds(middle)) {
      high = middle;
    } else {
      low = middle + page;
    }
  }
  return low;
}

}  // namespace

class MemoryLimits : public testing::TestWithParam<limit_case> {};

TEST_P(MemoryLimits, EveryRunWritesTheWholeFileOrEndsWithAMemoryMessageAndTouchesNothing) {
  if (under_address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than any limit here";
  if (!tool_under_test().prefix.empty())
    GTEST_SKIP() << "native runs only: the emulator (" << tool_under_test().prefix[0]
                 << ") needs address space of its own, which the limits take away";
  const limit_case& c = GetParam();
  {
    temp_directory directory;
    const std::string file = directory.file("test.dat");
    const std::string expected = reference_records(c.record_length, c.fields, c.random_mode, 0, c.count);
    const long floor = lowest_limit(256 * page, 65536 * page,
                                    [&](long limit) { return reaches_main(directory.path, c.arguments, limit); });
    const long enough = lowest_limit(
        floor, 65536 * page, [&](long limit) { return run_limited(directory.path, c.arguments, limit).status == 0; });
    ASSERT_LT(floor, enough) << "no limit between reaching main and success";

    int failures = 0;
    int successes = 0;
    // Steps of 4 to 16 KiB, from below the floor to past the point of success.
    for (long limit = floor - 16 * page, step = 0; limit <= enough + 16 * page; limit += page * (1 + step++ % 4)) {
      write_file(file, existing);
      if (!reaches_main(directory.path, c.arguments, limit)) continue;
      const run_result result = run_limited(directory.path, c.arguments, limit);
      if (result.status != 0 && result.status != 1 && in_randomised_band(directory.path, c.arguments, limit)) continue;
      SCOPED_TRACE(testing::Message() << "limit " << limit / 1024 << " KiB, status " << result.status << ", "
                                      << result.err);
      if (result.status == 0) {
        ++successes;
        EXPECT_EQ("", result.err);
        EXPECT_TRUE(read_file(file) == expected) << "the file is not the run's whole output";
      } else {
        ++failures;
        EXPECT_EQ(1, result.status);
        EXPECT_TRUE(result.err == "Insufficient memory!\n" || result.err == "Insufficient memory for field entry.\n");
        EXPECT_EQ(existing, read_file(file).value_or("<gone>")) << "a failed run touched the existing file";
      }
      if (HasFailure()) return;
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(successes, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MemoryLimits, testing::ValuesIn(limit_cases()),
                         [](const testing::TestParamInfo<limit_case>& info) { return std::string(info.param.name); });
