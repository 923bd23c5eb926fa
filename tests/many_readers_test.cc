// tests/many_readers_test.cc: how reccheck-mpi's readers share a stream: the ranges of the stream, the first line's
// length, the results packed for another rank.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "checking/check_command_line.h"
#include "checking/check_run.h"
#include "many_readers/first_record_length.h"
#include "many_readers/result_packing.h"
#include "many_readers/stream_split.h"
#include "tests/test_support.h"

namespace {

// Requires: `arguments` outlive the settings, which point into them.
check_settings settings_of(const std::vector<std::string>& arguments) {
  // The parser gets what main would get, so a program name goes first. A command line that it
  // refuses fails the test, but the settings are still returned and the caller goes on.
  std::vector<const char*> argv = {"reccheck"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  check_settings settings;
  run_failure failure;
  EXPECT_TRUE(read_check_command_line(static_cast<int>(argv.size()), argv.data(), &settings, &failure));
  return settings;
}

// Each line is 12 bytes: nine digits, a hyphen and CR LF, so number 6 is "000000006-". The record
// length is 10, and the lines sort by number. Numbers must stay below 1000000000, or the count of
// zeros would wrap.
std::string plain_lines(int first, int count) {
  std::string lines;
  for (int i = first; i < first + count; ++i) {
    const std::string number = std::to_string(i);
    lines += std::string(9 - number.size(), '0') + number + "-\r\n";
  }
  return lines;
}

}  // namespace

TEST(SharedStreamRange, SharesTheLinesAndKeepsEveryByteInOneRange) {
  constexpr std::size_t length = 3;  // lines of 5 bytes
  // File sizes in bytes, among them empty files in all positions and files that end within a line,
  // such as 7 or 52 bytes.
  const std::vector<std::vector<std::int64_t>> streams = {
      {0},      {50}, {0, 50, 0}, {7}, {52, 0, 33}, {10, 10, 10}, {3, 3, 3, 40}, {0, 0, 25, 0, 0}, {5, 5, 5, 5, 5},
      {1000, 4}};
  for (const std::vector<std::int64_t>& sizes : streams) {
    const int files = static_cast<int>(sizes.size());
    std::int64_t total = 0;
    std::int64_t lines = 0;
    for (std::int64_t size : sizes) {
      total += size;
      // Whole lines are counted file by file, since a line does not run on into the next file: 3,
      // 3, 3 and 40 bytes hold 8 lines, though 49 / 5 is 9.
      lines += size / 5;
    }
    // Up to 7 ranks, which is more than some of the streams have lines, so some ranges hold no
    // line.
    for (int ranks = 1; ranks <= 7; ++ranks) {
      SCOPED_TRACE(std::to_string(sizes.size()) + " files of " + std::to_string(total) + " bytes, " +
                   std::to_string(ranks) + " ranks");
      std::int64_t covered = 0;
      std::int64_t records = 0;
      for (int r = 0; r < ranks; ++r) {
        const stream_range range = shared_stream_range(sizes.data(), files, length, r, ranks);
        // Each range starts where the one before ends, at a line.
        std::int64_t start = range.first_byte;
        for (int f = 0; f < range.first_file; ++f) start += sizes[static_cast<std::size_t>(f)];
        EXPECT_EQ(covered, start) << "rank " << r;
        EXPECT_EQ(0, range.first_byte % 5);
        // A range may start right at the end of its file, so equal is allowed.
        EXPECT_LE(range.first_byte, sizes[static_cast<std::size_t>(range.first_file)]);
        EXPECT_EQ(records, range.first_record);
        EXPECT_EQ(length, range.record_length);
        // A negative size means up to the end of the stream, and the last rank alone has it.
        EXPECT_EQ(r + 1 == ranks, range.size < 0);
        covered += range.size < 0 ? total - start : range.size;
        // Where the next rank has to start. Multiplying before dividing spreads the remainder: 10
        // lines over 3 ranks start at records 0, 3 and 6.
        records = (r + 1) * lines / ranks;
      }
      EXPECT_EQ(total, covered);
    }
  }
  // A range of no line at the end starts at the end of the last file.
  const std::int64_t sizes[] = {3, 0};
  const stream_range last = shared_stream_range(sizes, 2, 3, 1, 2);
  EXPECT_EQ(1, last.first_file);
  EXPECT_EQ(0, last.first_byte);
  EXPECT_EQ(0, last.first_record);
}

TEST(PartStreamRange, TakesItsOwnPartAfterTheLinesBeforeIt) {
  // Here each rank has a file of its own. At 5 bytes a line the files hold 2, 0, 3 and 1 whole
  // lines, so the ranks start at records 0, 2, 2 and 5. The last range is open-ended and takes in
  // the 2 bytes of the cut line.
  const std::int64_t sizes[] = {10, 0, 15, 7};
  const stream_range expected[] = {{0, 0, 0, 10, 3}, {1, 0, 2, 0, 3}, {2, 0, 2, 15, 3}, {3, 0, 5, -1, 3}};
  for (int r = 0; r < 4; ++r) {
    const stream_range range = part_stream_range(sizes, 3, r, 4);
    EXPECT_EQ(expected[r].first_file, range.first_file);
    EXPECT_EQ(expected[r].first_byte, range.first_byte);
    EXPECT_EQ(expected[r].first_record, range.first_record);
    EXPECT_EQ(expected[r].size, range.size);
  }
  // With nothing in any file there is no record length to pass but 0, and the second rank still
  // starts at record 0.
  const std::int64_t empty[] = {0, 0};
  EXPECT_EQ(0, part_stream_range(empty, 0, 1, 2).first_record);
  // From the second file on, the sizes are 0, 15 and 7, so the first filled one is at index 1.
  // When all are empty, the result is the number of files.
  EXPECT_EQ(1, first_filled_file(sizes + 1, 3) + 0);
  EXPECT_EQ(2, first_filled_file(empty, 2));
}

TEST(FirstRecordLength, IsReccheckTakesAndNoneForABadFirstLine) {
  temp_directory directory;
  const std::string a = directory.file("a");
  struct length_case {
    std::string content;
    std::size_t length;
  };
  // A length of 0 stands for none. The last case keeps its 30000 because a single line after the
  // first is not enough to overrule it.
  const length_case cases[] = {
      {plain_lines(0, 3), 10},
      {plain_lines(0, 1), 10},
      {"abc\r\n", 3},                        // the characters are the range check's
      {"00000\r\n" + plain_lines(1, 2), 0},  // lines 2 and 3 blame the first
      {plain_lines(0, 1).substr(0, 6), 0},   // cut
      {std::string(40000, '0'), 0},          // no line end
      {std::string(30000, '0') + "\r\n" + plain_lines(0, 1), 30000},
  };
  const std::vector<std::string> arguments = {a};
  for (const length_case& c : cases) {
    write_file(a, c.content);
    EXPECT_EQ(c.length, first_record_length(settings_of(arguments), 0)) << c.content.substr(0, 20);
  }
  // A file that cannot be opened gives 0 as well.
  const std::vector<std::string> missing = {directory.file("missing")};
  EXPECT_EQ(0U, first_record_length(settings_of(missing), 0));
}

TEST(ResultPacking, GivesBackWhatItPacked) {
  temp_directory directory;
  const std::string a = directory.file("a"), b = directory.file("b");
  write_file(a, plain_lines(0, 5));
  // The second file holds 6, 7, 8 and then 2, so its fourth record is out of order and the result
  // has a problem to pack.
  write_file(b, plain_lines(6, 3) + plain_lines(2, 1));
  const std::vector<std::string> arguments = {"-s", a, b, "--", "10"};
  check_settings checked = settings_of(arguments);
  check_result result;
  run_failure failure;
  // Checks the second file alone, as a later rank would: the 5 records of the first file come
  // before it, and the record length is given.
  stream_range second;
  second.first_file = 1;
  second.first_record = 5;
  second.record_length = 10;
  ASSERT_EQ(0, check_range(&checked, second, &result, &failure)) << failure_text(failure);
  ASSERT_EQ(problem_kind::out_of_order, result.problem.kind);
  check_result back;
  ASSERT_TRUE(unpack_result(checked, pack_result(checked, result), &back));
  // Packing the copy again compares everything that was packed. A field left out of the packing
  // would not show here, so fields are also compared one by one below.
  EXPECT_EQ(pack_result(checked, result), pack_result(checked, back));
  EXPECT_EQ(result.first_record, back.first_record);
  EXPECT_EQ(4, back.records);
  EXPECT_TRUE(result.checksum == back.checksum);
  EXPECT_TRUE(result.expected_checksum == back.expected_checksum);
  EXPECT_EQ(b, std::string(back.problem.place.file));
  // The record number counts within the file; in the whole stream this would be the ninth.
  EXPECT_EQ(4, back.problem.place.record);
  EXPECT_EQ(b, std::string(back.problem.previous.file));
  // The text is taken by its length of 10 characters and does not rely on a NUL after it.
  EXPECT_EQ(std::string(result.problem.line.items, 10), std::string(back.problem.line.items, 10));
  EXPECT_EQ(std::string(result.last_line.items, 10), std::string(back.last_line.items, 10));
  EXPECT_EQ(b, std::string(back.last_place.file));
  const std::string bytes = pack_result(checked, result);
  // The size has to fit exactly: one byte too few or one too many is refused.
  EXPECT_FALSE(unpack_result(checked, bytes.substr(0, bytes.size() - 1), &back));
  EXPECT_FALSE(unpack_result(checked, bytes + "x", &back));

  // The same failure is filled twice, and the second text must replace the first, with nothing
  // left over from the longer list of arguments.
  run_failure named;
  failed(&named, 1, "reccheck: %s: %s\n", "f", "No such file or directory");
  EXPECT_EQ("reccheck: f: No such file or directory\n", failure_text(named));
  failed(&named, 1, "Field out of range: %s\n", "1:20");
  EXPECT_EQ("Field out of range: 1:20\n", failure_text(named));
}
