// tests/check_run_test.cc: a check's findings do not depend on where the reads cut the input, nor on the ranges it is
// checked in.
#include "checking/check_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checking/check_command_line.h"
#include "checking/check_report.h"
#include "checking/sorted_place.h"
#include "tests/test_support.h"

namespace {

// Checks the same records in several ways and expects the same findings. One path runs check_input
// with different read sizes; another splits the stream into ranges, checks each with check_range,
// merges the results in stream order and, where records differ, collects, matches and fetches the
// records to name. The reports of the whole and the split check are then compared as text, with
// the status in front. The last test searches a sorted input for the place where a record belongs.
// This struct carries what one check found to the comparison or the report.
struct findings {
  int status = 0;
  check_result result;
  record_names names;
};

// The settings keep pointers into the strings of `arguments`, so the caller's vector must outlive
// the settings returned. EXPECT is used since gtest's ASSERT macros return without a value and
// cannot stand in a function that returns one.
check_settings settings_of(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"reccheck"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  check_settings settings;
  run_failure failure;
  EXPECT_TRUE(read_check_command_line(static_cast<int>(argv.size()), argv.data(), &settings, &failure));
  return settings;
}

// The read size has to be set before check_input runs. It changes only how the input is cut into
// reads, so any difference in the findings comes from the cutting.
findings check_with_reads(const std::vector<std::string>& arguments, std::size_t read_bytes) {
  check_settings settings = settings_of(arguments);
  settings.read_bytes = read_bytes;
  run_failure failure;
  findings found;
  found.status = check_input(&settings, &found.result, &found.names, &failure);
  return found;
}

// What reccheck prints, both streams.
std::string report_of(const check_settings& settings, const findings& found) {
  return standard_error_of([&] {
    // Figures and problem go through one stream on descriptor 2, so a single capture holds both in
    // the order written.
    report_stream err{2};
    write_figures(&err, settings, found.result);
    write_problem(&err, settings, found.result, found.names);
  });
}

// The status is put before the text, so that comparing two reports also compares their statuses.
// report_in_ranges builds its string the same way.
std::string whole_report(const std::vector<std::string>& arguments) {
  check_settings settings = settings_of(arguments);
  run_failure failure;
  findings found;
  found.status = check_input(&settings, &found.result, &found.names, &failure);
  return std::to_string(found.status) + "\n" + report_of(settings, found);
}

// The stream of `sizes` (the files' sizes) checked as ranges that start at
// the stream offsets `cuts` (line starts), merged; then, where the records
// differ, named from the ranges' collections merged.
std::string report_in_ranges(const std::vector<std::string>& arguments, const std::vector<std::int64_t>& sizes,
                             const std::vector<std::int64_t>& cuts, std::size_t record_length) {
  check_settings settings = settings_of(arguments);
  run_failure failure;
  std::vector<stream_range> ranges;
  std::vector<std::int64_t> starts = cuts;
  starts.insert(starts.begin(), 0);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    stream_range range;
    std::int64_t offset = starts[k];
    while (range.first_file + 1 < static_cast<int>(sizes.size()) &&
           offset >= sizes[static_cast<std::size_t>(range.first_file)]) {
      offset -= sizes[static_cast<std::size_t>(range.first_file++)];
    }
    range.first_byte = offset;
    range.first_record = starts[k] / static_cast<std::int64_t>(record_length + 2);
    range.size = k + 1 < starts.size() ? starts[k + 1] - starts[k] : -1;
    range.record_length = k == 0 ? 0 : record_length;
    ranges.push_back(range);
  }
  const auto check_ranges = [&](check_result* merged) {
    EXPECT_EQ(0, check_range(&settings, ranges[0], merged, &failure));
    for (std::size_t k = 1; k < ranges.size(); ++k) {
      check_result later;
      EXPECT_EQ(0, check_range(&settings, ranges[k], &later, &failure));
      merge_results(settings, merged, &later);
    }
  };
  findings found;
  check_ranges(&found.result);
  if (settings.exact_order && !found.result.same_records) {
    // Checked again as a set, in the same ranges.
    settings.exact_order = false;
    check_result set;
    check_ranges(&set);
    settings.exact_order = true;
    found.result.set_checked = true;
    found.result.expected_records = set.expected_records;
    found.result.expected_checksum = set.expected_checksum;
    found.result.expected_prefix_checksum = set.expected_prefix_checksum;
    found.result.tallies = std::move(set.tallies);
  }
  finish_result(settings, &found.result);
  if (records_to_name(settings, found.result)) {
    name_collection all;
    EXPECT_TRUE(choose_buckets(found.result, &all));
    for (const stream_range& range : ranges) {
      name_collection part;
      EXPECT_TRUE(choose_buckets(found.result, &part));
      EXPECT_EQ(0, collect_entries(settings, range, record_length, &part, &failure));
      merge_collections(&all, part);
    }
    bool needs_lines = false;
    EXPECT_TRUE(match_entries(&all, found.result, record_length, &found.names, &needs_lines));
    if (needs_lines) {
      EXPECT_EQ(0, locate_excess_lines(settings, all, &found.names, &failure));
    }
    for (const stream_range& range : ranges) EXPECT_EQ(0, fetch_foreign_texts(settings, range, &found.names, &failure));
    EXPECT_EQ(0, fetch_missing_texts(settings, &found.names, &failure));
  }
  found.status = found.result.problem.kind == problem_kind::none && found.result.same_records ? 0 : 2;
  return std::to_string(found.status) + "\n" + report_of(settings, found);
}

// Record i is its number padded to 9 digits and a "-", so each line is 10 + 2 = 12 bytes: 19 gives
// 000000019-. The number must fit in 9 digits, or the padding length would wrap around.
std::string plain_lines(int first, int count) {
  std::string lines;
  for (int i = first; i < first + count; ++i) {
    std::string number = std::to_string(i);
    lines += std::string(9 - number.size(), '0') + number + "-\r\n";
  }
  return lines;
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
      {"named", plain_lines(0, 100), plain_lines(101, 60) + plain_lines(150, 1), {a, b, "--", "161"}},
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
      EXPECT_EQ(whole.result.problem.place.record, cut.result.problem.place.record);
      EXPECT_EQ(whole.result.problem.place.byte, cut.result.problem.place.byte);
      EXPECT_EQ(whole.names.foreign_named, cut.names.foreign_named);
      EXPECT_EQ(whole.names.missing_named, cut.names.missing_named);
    }
    // A line cut between two files goes on in the second: one stream.
    const bool passes = r.name == std::string("right") || r.name == std::string("cut within a line");
    EXPECT_EQ(passes ? 0 : 2, whole.status);
  }
}

// A stream checked in two or three ranges, each merged into the one
// before, reports what it reports checked whole: the figures, the order
// and duplicates across the edges, the first problem, the bad lines and
// the records named; with -e, also its records checked as a set.
TEST(CheckRun, RangesMergedReportWhatTheWholeStreamReports) {
  temp_directory directory;
  const std::string a = directory.file("a"), b = directory.file("b");
  const std::string good = plain_lines(0, 40);
  constexpr std::size_t length = 10;
  constexpr std::int64_t line = 12;
  std::string changed = good;
  changed[17 * line + 8] = '7';
  const std::string doubled = plain_lines(0, 20) + plain_lines(19, 20);
  const std::string unsorted = plain_lines(0, 12) + plain_lines(13, 1) + plain_lines(12, 1) + plain_lines(14, 26);
  std::string short_line = good;
  short_line.erase(25 * line + 3, 1);
  std::string bad_character = good;
  bad_character[30 * line + 2] = 'q';
  std::string bad_characters = bad_character;
  bad_characters[3 * line + 5] = 'q';
  bad_characters.replace(12 * line, line, line, '\0');  // a hole the size of a line
  std::string differs_at_cut = good;
  differs_at_cut[12 * line + 8] = '9';
  struct row {
    const char* name;
    std::string content;
    std::vector<std::string> options;
    bool with_command_line;
    // The first byte after which the lines no longer start where the ranges
    // do; ranges are cut before it only (where they would start within a
    // line, the stream is checked again as one range).
    std::int64_t lines_shift_after = -1;
  };
  const row rows[] = {
      {"right", good, {"-s"}, true},
      {"right, exact order", good, {"-e"}, true},
      {"a changed record", changed, {"-s"}, true},
      {"a doubled record, one lost", doubled, {"-s"}, true},
      {"out of order, also at an edge", unsorted, {"-s"}, true},
      {"duplicates across an edge", plain_lines(0, 12) + plain_lines(11, 28), {"-s"}, false},
      {"a short line", short_line, {"-s", "-l10"}, false, 25 * line},
      {"a bad character", bad_character, {"-s"}, true},
      {"bad lines in several ranges", bad_characters, {"-s"}, true},
      {"bad lines in several ranges, exact order", bad_characters, {"-e"}, true},
      {"exact order, a line lost", plain_lines(0, 20) + plain_lines(21, 19), {"-e"}, true},
      {"exact order, a difference at an edge", differs_at_cut, {"-e"}, true},
      {"exact order, too few", plain_lines(0, 30), {"-e"}, true},
      {"exact order, too many", plain_lines(0, 45), {"-e"}, true},
      {"too few records", plain_lines(0, 30), {}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const std::int64_t file_cut : {std::int64_t{0}, 7 * line, 12 * line}) {
      SCOPED_TRACE(file_cut);
      const std::int64_t size = static_cast<std::int64_t>(r.content.size());
      write_file(a, r.content.substr(0, static_cast<std::size_t>(file_cut)));
      write_file(b, r.content.substr(static_cast<std::size_t>(file_cut)));
      std::vector<std::string> arguments = r.options;
      arguments.push_back(a);
      arguments.push_back(b);
      if (r.with_command_line) arguments.insert(arguments.end(), {"--", "40"});
      const std::string whole = whole_report(arguments);
      const std::vector<std::vector<std::int64_t>> cut_sets = {
          {12 * line}, {line}, {size / line * line}, {5 * line, 12 * line}, {12 * line, 13 * line, 30 * line}};
      for (const std::vector<std::int64_t>& cuts : cut_sets) {
        SCOPED_TRACE(cuts.size() == 1 ? cuts[0] : cuts[1]);
        if (r.lines_shift_after >= 0 &&
            std::any_of(cuts.begin(), cuts.end(), [&](std::int64_t cut) { return cut > r.lines_shift_after; })) {
          continue;
        }
        EXPECT_EQ(whole, report_in_ranges(arguments, {file_cut, size - file_cut}, cuts, length));
      }
    }
  }
}

// The search over a sorted input's lines: by the keys, then by the whole
// line; at the edges of the stream and of its files. A stream that no
// longer holds the lines the check counted is not searched.
// The table of texts keeps the buckets, lowest first, whose different
// texts fit, however often a text comes and in whatever order or parts
// the lines come: buckets 1 to 3 hold 3, 4 and 5 texts, 12 in all, the
// most a table of 16 keeps, and bucket 4's one more does not fit.
TEST(RecordNaming, KeepsTheBucketsThatFitWhateverTheOrder) {
  std::vector<text_entry> lines;
  const int texts_of_bucket[] = {0, 3, 4, 5, 1};
  for (int round = 0; round < 7; ++round) {
    for (std::uint64_t bucket = 1; bucket <= 4; ++bucket) {
      for (int k = 0; k < texts_of_bucket[bucket]; ++k) {
        text_entry line;
        line.hash = bucket << (64 - bucket_bits) | static_cast<std::uint64_t>(k);
        line.input_first = static_cast<std::int64_t>(lines.size());
        line.input_count = 1;
        line.expected_lowest = no_expected_record;
        lines.push_back(line);
      }
    }
  }
  const auto collection_of = [](const std::vector<text_entry>& part) {
    name_collection collection;
    EXPECT_TRUE(allocate(&collection.chosen, bucket_count));
    EXPECT_TRUE(allocate(&collection.texts, 16));
    for (std::size_t bucket = 1; bucket <= 4; ++bucket) collection.chosen[bucket] = 1;
    add_texts(&collection, part.data(), part.size());
    compact_texts(&collection);
    return collection;
  };
  const auto expect_kept = [&](const name_collection& collection) {
    EXPECT_EQ(1, collection.chosen[1]);
    EXPECT_EQ(1, collection.chosen[3]);
    EXPECT_EQ(2, collection.chosen[4]);
    ASSERT_EQ(12u, collection.count);
    for (std::size_t i = 0; i < collection.count; ++i) {
      const text_entry& text = collection.texts[i];
      EXPECT_EQ(7, text.input_count);
      EXPECT_EQ(static_cast<std::int64_t>(i), text.input_first);  // the first round's line
      EXPECT_EQ(i == 0 || collection.texts[i - 1].hash < text.hash, true);
    }
  };
  expect_kept(collection_of(lines));
  expect_kept(collection_of(std::vector<text_entry>(lines.rbegin(), lines.rend())));
  // In two parts, merged as the ranks' are, the second part first.
  const std::vector<text_entry> first(lines.begin(), lines.begin() + 40);
  const std::vector<text_entry> second(lines.begin() + 40, lines.end());
  name_collection all = collection_of(second);
  merge_collections(&all, collection_of(first));
  compact_texts(&all);
  expect_kept(all);
}

// The search over a sorted input's lines: by the keys, then by the whole
// line; at the edges of the stream and of its files. A stream that no
// longer holds the lines the check counted is not searched.
TEST(SortedPlace, FindsWhereARecordBelongsByItsKeyThenItsBytes) {
  temp_directory directory;
  // Sorted on column 2, then on the whole line.
  write_file(directory.file("a"), crlf_lines({"B1", "A2", "C2"}));
  write_file(directory.file("e"), "");
  write_file(directory.file("b"), crlf_lines({"A3", "D3", "A5"}));
  const std::string a = directory.file("a");
  const std::string e = directory.file("e");
  const std::string b = directory.file("b");
  const std::vector<std::string> arguments = {"-s", "-k", "2:1", a, e, b};  // the settings point into them
  check_settings fitted = settings_of(arguments);
  run_failure failure;
  ASSERT_TRUE(fit_keys(&fitted, 2, &failure));
  searchable_input input;
  ASSERT_TRUE(open_searchable_input(fitted, 2, 6, &input));
  struct place_case {
    const char* record;
    std::string file;
    std::int64_t record_in_file;
    bool after_last;
  };
  const place_case cases[] = {
      {"A0", a, 1, false}, {"B1", a, 2, false}, {"B2", a, 3, false}, {"D2", b, 1, false},
      {"B3", b, 2, false}, {"A4", b, 3, false}, {"B5", b, 4, true},  {"Z9", b, 4, true},
  };
  for (const place_case& c : cases) {
    SCOPED_TRACE(c.record);
    sorted_place place;
    find_sorted_place(fitted, &input, c.record, &place);
    ASSERT_TRUE(place.found);
    EXPECT_EQ(c.file, place.place.file);
    EXPECT_EQ(c.record_in_file, place.place.record);
    // Records count from 1, and a line is 2 bytes and CR LF, so record 3 starts at byte 8.
    EXPECT_EQ((c.record_in_file - 1) * 4, place.place.byte);
    EXPECT_EQ(c.after_last, place.after_last);
  }
  close_searchable_input(&input);
  searchable_input changed;
  // The files hold 6 lines, not 7, so the open is refused. The input is closed after a refused
  // open too.
  EXPECT_FALSE(open_searchable_input(fitted, 2, 7, &changed));
  close_searchable_input(&changed);
  // The count is still 6, but the last line has lost its CR LF, and that alone must make the open
  // fail.
  write_file(b, "A3\r\nD3\r\nA5");
  searchable_input cut;
  EXPECT_FALSE(open_searchable_input(fitted, 2, 6, &cut));
  close_searchable_input(&cut);
}
