// tests/many_readers_test.cc: reccheck-mpi's MPI-free parts: the ranges of the stream, the first line's length, the
// results packed for another rank, and a check by N ranges that reports what reccheck reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "checking/check_command_line.h"
#include "checking/check_report.h"
#include "checking/check_run.h"
#include "checking/expected_records.h"
#include "many_readers/first_record_length.h"
#include "many_readers/result_packing.h"
#include "many_readers/stream_split.h"
#include "tests/test_support.h"

namespace {

// Requires: `arguments` outlive the settings, which point into them.
check_settings settings_of(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"reccheck"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  check_settings settings;
  run_failure failure;
  EXPECT_TRUE(read_check_command_line(static_cast<int>(argv.size()), argv.data(), &settings, &failure));
  return settings;
}

std::string report_of(const check_settings& settings, int status, const check_result& result,
                      const record_names& names) {
  return std::to_string(status) + "\n" + standard_error_of([&] {
           report_stream err{2};
           write_figures(&err, settings, result);
           write_problem(&err, settings, result, names);
         });
}

std::string whole_report(const std::vector<std::string>& arguments) {
  check_settings settings = settings_of(arguments);
  check_result result;
  record_names names;
  run_failure failure;
  const int status = check_input(&settings, &result, &names, &failure);
  EXPECT_NE(1, status) << failure_text(failure);
  return report_of(settings, status, result, names);
}

// What reccheck-mpi's ranks do, one after the other in this process: each
// checks its range, rank 0 merges the others' results read back from their
// bytes; where the records differ, the tallies add, each range collects and
// fetches its own lines.
std::string report_of_ranks(const std::vector<std::string>& arguments, int ranks, bool parts) {
  check_settings settings = settings_of(arguments);
  std::vector<std::int64_t> sizes;
  sizes.reserve(static_cast<std::size_t>(settings.file_count));
  for (int i = 0; i < settings.file_count; ++i) {
    sizes.push_back(static_cast<std::int64_t>(std::filesystem::file_size(settings.files[static_cast<std::size_t>(i)])));
  }
  std::size_t length =
      static_cast<std::size_t>(settings.has_command_line ? settings.recgen.record_length : settings.record_length);
  const int filled = first_filled_file(sizes.data(), settings.file_count);
  if (length == 0 && filled < settings.file_count) length = first_record_length(settings, filled);
  if (length == 0 && filled < settings.file_count) return whole_report(arguments);  // one rank checks alone
  std::vector<stream_range> ranges;
  ranges.reserve(static_cast<std::size_t>(ranks));
  for (int r = 0; r < ranks; ++r) {
    ranges.push_back(parts         ? part_stream_range(sizes.data(), length, r, ranks)
                     : length == 0 ? stream_range{}
                                   : shared_stream_range(sizes.data(), settings.file_count, length, r, ranks));
  }
  if (length == 0 && !parts) ranges.resize(1);
  run_failure failure;
  check_result result;
  std::vector<check_result> own(ranges.size());
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    EXPECT_EQ(0, check_range(&settings, ranges[r], &own[r], &failure)) << failure_text(failure);
    if (r == 0) {
      EXPECT_TRUE(unpack_result(settings, pack_result(settings, own[0]), &result));
      result.tallies = std::move(own[0].tallies);
      if (result.ended_in_bad_line) break;
      continue;
    }
    check_result later;
    EXPECT_TRUE(unpack_result(settings, pack_result(settings, own[r]), &later));
    merge_results(settings, &result, &later);
    if (own[r].ended_in_bad_line) break;
  }
  finish_result(settings, &result);
  record_names names;
  if (records_to_name(settings, result)) {
    for (std::size_t r = 1; r < ranges.size(); ++r) {
      for (std::size_t i = 0; i < bucket_count; ++i) result.tallies[i] += own[r].tallies[i];
    }
    name_collection all;
    EXPECT_TRUE(choose_buckets(result, &all));
    for (const stream_range& range : ranges) {
      name_collection part;
      EXPECT_TRUE(choose_buckets(result, &part));
      EXPECT_EQ(0, collect_entries(settings, range, length, &part, &failure));
      merge_collections(&all, part);
    }
    EXPECT_TRUE(match_entries(&all, length, &names));
    // Each range fetches the lines named in it, and hands them over as bytes.
    for (std::size_t r = 0; r < ranges.size(); ++r) {
      record_names mine;
      mine.record_length = length;
      mine.foreign_named = names.foreign_named;
      EXPECT_TRUE(allocate(&mine.texts, most_named * length));
      bool in_range[most_named] = {};
      for (int k = 0; k < names.foreign_named; ++k) {
        mine.foreign[k].record = names.foreign[k].record;
        mine.foreign[k].text = static_cast<std::size_t>(k) * length;
        in_range[k] = mine.foreign[k].record >= ranges[r].first_record &&
                      mine.foreign[k].record < ranges[r].first_record + own[r].records;
      }
      EXPECT_EQ(0, fetch_foreign_texts(settings, ranges[r], &mine, &failure));
      EXPECT_TRUE(unpack_found_names(settings, pack_found_names(settings, mine, in_range), &names));
    }
    EXPECT_EQ(0, fetch_missing_texts(settings, &names, &failure));
  }
  const int status = result.problem.kind == problem_kind::none && result.same_records ? 0 : 2;
  return report_of(settings, status, result, names);
}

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
  const std::vector<std::vector<std::int64_t>> streams = {
      {0},      {50}, {0, 50, 0}, {7}, {52, 0, 33}, {10, 10, 10}, {3, 3, 3, 40}, {0, 0, 25, 0, 0}, {5, 5, 5, 5, 5},
      {1000, 4}};
  for (const std::vector<std::int64_t>& sizes : streams) {
    const int files = static_cast<int>(sizes.size());
    std::int64_t total = 0;
    std::int64_t lines = 0;
    for (std::int64_t size : sizes) {
      total += size;
      lines += size / 5;
    }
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
        EXPECT_LE(range.first_byte, sizes[static_cast<std::size_t>(range.first_file)]);
        EXPECT_EQ(records, range.first_record);
        EXPECT_EQ(length, range.record_length);
        EXPECT_EQ(r + 1 == ranks, range.size < 0);
        covered += range.size < 0 ? total - start : range.size;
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
  const std::int64_t sizes[] = {10, 0, 15, 7};
  const stream_range expected[] = {{0, 0, 0, 10, 3}, {1, 0, 2, 0, 3}, {2, 0, 2, 15, 3}, {3, 0, 5, -1, 3}};
  for (int r = 0; r < 4; ++r) {
    const stream_range range = part_stream_range(sizes, 3, r, 4);
    EXPECT_EQ(expected[r].first_file, range.first_file);
    EXPECT_EQ(expected[r].first_byte, range.first_byte);
    EXPECT_EQ(expected[r].first_record, range.first_record);
    EXPECT_EQ(expected[r].size, range.size);
  }
  const std::int64_t empty[] = {0, 0};
  EXPECT_EQ(0, part_stream_range(empty, 0, 1, 2).first_record);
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
  const std::vector<std::string> missing = {directory.file("missing")};
  EXPECT_EQ(0U, first_record_length(settings_of(missing), 0));
}

// Ranges of a random run start at their records' draws, and a range that
// starts in a later file at its line, wherever the files are cut.
TEST(ReportOfRanks, IsReccheckReportOfARandomRun) {
  temp_directory directory;
  const std::vector<std::string> command = {"-r", "-l20", "1:5", "7:3", "12:2", "300"};
  // The whole run's bytes, from the library.
  std::vector<std::string> with_file = {"f", "--"};
  with_file.insert(with_file.end(), command.begin(), command.end());
  const check_settings writing = settings_of(with_file);
  generation_run run;
  run_failure failure;
  ASSERT_TRUE(prepare_run_part(writing.recgen, 0, 300, &run, &failure));
  std::string file;
  for (record_block block = next_block(&run); block.record_count > 0; block = next_block(&run)) {
    file.append(block.data, block.size);
  }
  std::string lost = file;
  constexpr std::size_t length = 22;
  lost.erase(150 * length, length);
  const std::string a = directory.file("a"), b = directory.file("b");
  for (const std::string& content : {file, lost}) {
    write_file(a, content.substr(0, 77 * length));
    write_file(b, content.substr(77 * length));
    for (const char* option : {"-e", "-s"}) {
      std::vector<std::string> arguments = {option, a, b, "--"};
      arguments.insert(arguments.end(), command.begin(), command.end());
      const std::string whole = whole_report(arguments);
      for (int ranks = 1; ranks <= 5; ++ranks) {
        SCOPED_TRACE(std::string(option) + ", " + std::to_string(ranks) + " ranks");
        EXPECT_EQ(whole, report_of_ranks(arguments, ranks, false));
      }
    }
  }
}

TEST(ResultPacking, GivesBackWhatItPacked) {
  temp_directory directory;
  const std::string a = directory.file("a"), b = directory.file("b");
  write_file(a, plain_lines(0, 5));
  write_file(b, plain_lines(6, 3) + plain_lines(2, 1));
  const std::vector<std::string> arguments = {"-s", a, b, "--", "10"};
  check_settings checked = settings_of(arguments);
  check_result result;
  run_failure failure;
  stream_range second;
  second.first_file = 1;
  second.first_record = 5;
  second.record_length = 10;
  ASSERT_EQ(0, check_range(&checked, second, &result, &failure)) << failure_text(failure);
  ASSERT_EQ(problem_kind::out_of_order, result.problem.kind);
  check_result back;
  ASSERT_TRUE(unpack_result(checked, pack_result(checked, result), &back));
  EXPECT_EQ(pack_result(checked, result), pack_result(checked, back));
  EXPECT_EQ(result.first_record, back.first_record);
  EXPECT_EQ(4, back.records);
  EXPECT_TRUE(result.checksum == back.checksum);
  EXPECT_TRUE(result.expected_checksum == back.expected_checksum);
  EXPECT_EQ(b, std::string(back.problem.place.file));
  EXPECT_EQ(4, back.problem.place.record);
  EXPECT_EQ(b, std::string(back.problem.previous.file));
  EXPECT_EQ(std::string(result.problem.line.items, 10), std::string(back.problem.line.items, 10));
  EXPECT_EQ(std::string(result.last_line.items, 10), std::string(back.last_line.items, 10));
  EXPECT_EQ(b, std::string(back.last_place.file));
  const std::string bytes = pack_result(checked, result);
  EXPECT_FALSE(unpack_result(checked, bytes.substr(0, bytes.size() - 1), &back));
  EXPECT_FALSE(unpack_result(checked, bytes + "x", &back));

  run_failure named;
  failed(&named, 1, "reccheck: %s: %s\n", "f", "No such file or directory");
  EXPECT_EQ("reccheck: f: No such file or directory\n", failure_text(named));
  failed(&named, 1, "Field out of range: %s\n", "1:20");
  EXPECT_EQ("Field out of range: 1:20\n", failure_text(named));
}

namespace {

constexpr int count = 23;
constexpr std::size_t line = 12;  // plain_lines' length

struct damage {
  const char* name;
  std::string (*apply)(const std::string& lines, std::size_t at);
};

const damage damages[] = {
    {"none", [](const std::string& lines, std::size_t) { return lines; }},
    {"a changed byte",
     [](const std::string& lines, std::size_t at) {
       std::string changed = lines;
       changed[at * line + 7] = changed[at * line + 7] == '9' ? '0' : '9';
       return changed;
     }},
    {"a bad character",
     [](const std::string& lines, std::size_t at) {
       std::string changed = lines;
       changed[at * line + 4] = 'x';
       return changed;
     }},
    {"a lost line", [](const std::string& lines, std::size_t at) { return std::string(lines).erase(at * line, line); }},
    {"a doubled line",
     [](const std::string& lines, std::size_t at) {
       return std::string(lines).insert(at * line, lines.substr(at * line, line));
     }},
    {"a cut line", [](const std::string& lines, std::size_t at) { return std::string(lines).erase(at * line + 3, 4); }},
    {"LF without CR",
     [](const std::string& lines, std::size_t at) { return std::string(lines).erase(at * line + 10, 1); }},
    {"a longer line",
     [](const std::string& lines, std::size_t at) { return std::string(lines).insert(at * line + 2, 1, '0'); }},
    {"trailing bytes", [](const std::string& lines, std::size_t) { return lines + "0000"; }},
    {"swapped with the next",
     [](const std::string& lines, std::size_t at) {
       std::string swapped = lines;
       if (at + 1 < count) {
         swapped.replace(at * line, line, lines.substr((at + 1) * line, line));
         swapped.replace((at + 1) * line, line, lines.substr(at * line, line));
       }
       return swapped;
     }},
};

class ReportOfRanks : public testing::TestWithParam<int> {};

}  // namespace

// Each kind of damage, in the first range, at the edges and in the last,
// checked by 1 to 5 ranks, as one stream of two files (the second empty
// or the first) and as parts.
TEST_P(ReportOfRanks, IsReccheckReportWhereverTheDamageIs) {
  temp_directory directory;
  const std::string good = plain_lines(0, count);
  const damage& d = damages[GetParam()];
  const std::vector<std::vector<std::string>> option_sets = {{}, {"-s"}, {"-e"}, {"-s", "-k", "8:2"}, {"-l10"}};
  {
    // The first line, the last, and the lines at and before the edges of 2 to 5 ranges.
    for (const std::size_t at : {0, 4, 5, 6, 7, 10, 11, 14, 15, 17, 18, 22}) {
      if (std::string(d.name) == "none" && at > 0) break;
      const std::string content = d.apply(good, at);
      for (const std::size_t cut : {std::size_t{0}, 9 * line, content.size()}) {
        const std::string a = directory.file("p.0"), b = directory.file("p.1");
        write_file(a, content.substr(0, cut));
        write_file(b, content.substr(cut));
        for (const std::vector<std::string>& options : option_sets) {
          for (const bool against : {false, true}) {
            if (!against && options.size() == 1 && options[0] == "-e") continue;
            std::vector<std::string> arguments = options;
            arguments.push_back(a);
            arguments.push_back(b);
            if (against) arguments.insert(arguments.end(), {"--", std::to_string(count)});
            const std::string whole = whole_report(arguments);
            for (int ranks = 1; ranks <= 5; ++ranks) {
              SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(at) + ", cut at " + std::to_string(cut) +
                           ", " + std::to_string(ranks) + " ranks, " + (options.empty() ? "" : options[0]) +
                           (against ? " --" : ""));
              EXPECT_EQ(whole, report_of_ranks(arguments, ranks, false));
              if (ranks == 2) {
                EXPECT_EQ(whole, report_of_ranks(arguments, 2, true));
              }
            }
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachDamage, ReportOfRanks, testing::Range(0, static_cast<int>(std::size(damages))));
