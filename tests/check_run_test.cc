// tests/check_run_test.cc: a check's findings do not depend on where the reads cut the input.
#include "checking/check_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checking/check_command_line.h"
#include "tests/test_support.h"

namespace {

struct findings {
  int status;
  check_result result;
};

findings check_with_reads(const std::vector<std::string>& arguments, std::size_t read_bytes) {
  std::vector<const char*> argv = {"reccheck"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  check_settings settings;
  run_failure failure;
  EXPECT_TRUE(read_check_command_line(static_cast<int>(argv.size()), argv.data(), &settings, &failure));
  settings.read_bytes = read_bytes;
  findings found{0, {}};
  found.status = check_input(&settings, &found.result, &failure);
  return found;
}

}  // namespace

TEST(CheckRun, FindsTheSameWhereverTheReadsCutTheInput) {
  temp_directory directory;
  std::string lines;
  for (int i = 0; i < 300; ++i)
    lines += std::string(1, static_cast<char>('A' + i % 26)) + "-" + std::to_string(1000 + i) + "\r\n";
  const std::string a = directory.file("a"), b = directory.file("b");
  std::string damaged = lines;
  damaged.insert(200 * 8 + 3, "\r\n");
  struct row {
    const char* name;
    std::string first, second;
    std::vector<std::string> arguments;
  };
  const row rows[] = {
      {"right", lines.substr(0, 800), lines.substr(800), {"-s", "-k3:4", a, b}},
      {"out of order", lines.substr(800), lines.substr(0, 800), {"-s", "-k3:4", a, b}},
      {"short line", damaged.substr(0, 80), damaged.substr(80), {a, b}},
      {"against a run",
       std::string("0000000000\r\n"),
       std::string("0000000001\r\n0000000003\r\n"),
       {"-e", a, b, "--", "-l10", "1:0", "1:10", "3"}},
      {"cut within a line", lines.substr(0, 803), lines.substr(803), {a, b}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file(a, r.first);
    write_file(b, r.second);
    const findings whole = check_with_reads(r.arguments, input_read_bytes);
    for (std::size_t read_bytes : {1, 2, 7, 8, 9, 100, 1000}) {
      SCOPED_TRACE(read_bytes);
      const findings cut = check_with_reads(r.arguments, read_bytes);
      EXPECT_EQ(whole.status, cut.status);
      EXPECT_EQ(whole.result.records, cut.result.records);
      EXPECT_EQ(whole.result.bytes, cut.result.bytes);
      EXPECT_TRUE(whole.result.checksum == cut.result.checksum);
      EXPECT_EQ(whole.result.sorted, cut.result.sorted);
      EXPECT_EQ(whole.result.same_records, cut.result.same_records);
      EXPECT_EQ(whole.result.problem.kind, cut.result.problem.kind);
      EXPECT_EQ(whole.result.problem.record, cut.result.problem.record);
      EXPECT_EQ(whole.result.problem.byte, cut.result.problem.byte);
    }
    EXPECT_EQ(r.name == std::string("right") ? 0 : 2, whole.status);
  }
}
