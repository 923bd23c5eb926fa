// tests/rank_checker_test.cc: reccheck-mpi's check on the thread engine of ranks, in this process: 1 to 7 ranks give
// reccheck's report to the byte, refuse what ranks cannot share, and end together after a failure at any point; with
// --parts, every damaged part, and no other, is listed in one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "checking/check_command_line.h"
#include "checking/check_report.h"
#include "checking/check_run.h"
#include "checking/expected_records.h"
#include "checking/input_files.h"
#include "generation/generation_run.h"
#include "many_readers/stream_files.h"
#include "ranges/part_ranges.h"
#include "ranks/fault_ranks.h"
#include "ranks/thread_ranks.h"
#include "reccheck_mpi_run.h"
#include "reccheck_threads.h"
#include "system/system_io.h"
#include "tests/test_support.h"

namespace {

// What a run printed, and its status.
struct report {
  int status = -1;
  std::string out;
  std::string err;
};

bool operator==(const report& a, const report& b) { return a.status == b.status && a.out == b.out && a.err == b.err; }

std::ostream& operator<<(std::ostream& stream, const report& r) {
  return stream << "status " << r.status << "\n--- out:\n" << r.out << "--- err:\n" << r.err;
}

// Files that take a run's standard output and standard error, emptied
// for each run.
struct captured_streams {
  int out = -1;
  int err = -1;
  static const temp_directory& directory() {
    static const temp_directory files;
    return files;
  }
  captured_streams() {
    int error = 0;
    out = create_output_file(directory().file("out").c_str(), &error);
    err = create_output_file(directory().file("err").c_str(), &error);
  }
  report finish(int status) {
    close_file(out);
    close_file(err);
    return {status, read_file(directory().file("out")).value_or(""), read_file(directory().file("err")).value_or("")};
  }
};

std::vector<const char*> argv_of(const char* program, const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {program};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return argv;
}

// reccheck's run, as its main function makes it, in this process.
// reccheck's report; with `parts`, of files that each end at a line end,
// as --parts reads its parts (a line does not go on into the next).
report reccheck_report(const std::vector<std::string>& arguments, bool parts = false) {
  const std::vector<const char*> argv = argv_of("reccheck", arguments);
  captured_streams streams;
  check_settings settings;
  run_failure failure;
  int status = 1;
  if (!read_check_command_line(static_cast<int>(argv.size()), argv.data(), &settings, &failure)) {
    write_failure(streams.err, failure);
  } else {
    settings.files_end_lines = parts;
    check_result result;
    record_names names;
    status = check_input(&settings, &result, &names, &failure);
    if (status == 1) {
      write_failure(streams.err, failure);
    } else {
      report_stream out{streams.out};
      report_stream err{streams.err};
      write_figures(&out, settings, result);
      write_problem(&err, settings, result, names);
    }
  }
  return streams.finish(status);
}

struct rank_arguments {
  std::vector<const char*> argv;
};

int run_rank(const ranks& world, void* context) {
  const auto* arguments = static_cast<const rank_arguments*>(context);
  return run_reccheck_mpi(world, static_cast<int>(arguments->argv.size()), arguments->argv.data());
}

// reccheck-mpi's run on `count` ranks, threads of this process, under the
// fault engine: with the failure that `plan` names, each rank's calls
// counted into *counts where given. Every rank must end with the same
// status.
report ranks_report(int count, const std::vector<std::string>& arguments, const fault_plan& plan = {},
                    std::vector<fault_counts>* counts = nullptr) {
  rank_arguments context{argv_of("reccheck-mpi", arguments)};
  captured_streams streams;
  thread_run_options options;
  options.count = count;
  options.output = streams.out;
  options.errors = streams.err;
  options.one_process = false;
  fault_run faults;
  faults.plan = plan;
  faults.body = run_rank;
  faults.context = &context;
  static constexpr input_file_calls reads_with_faults = {open_input_with_faults, read_input_with_faults};
  set_input_file_calls(&reads_with_faults);
  std::vector<int> statuses;
  EXPECT_TRUE(run_on_threads_with_faults(options, &faults, &statuses));
  set_input_file_calls(nullptr);
  if (counts != nullptr) *counts = faults.counts;
  for (const int status : statuses) EXPECT_EQ(statuses[0], status) << "every rank ends with the same status";
  return streams.finish(statuses.empty() ? -1 : statuses[0]);
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

// The bytes recgen writes for `arguments`, from the library.
std::string written(const std::vector<std::string>& arguments) {
  const std::vector<std::string> with_file = joined({"f", "--"}, arguments);  // argv points into it
  const std::vector<const char*> argv = argv_of("reccheck", with_file);
  check_settings settings;
  run_failure failure;
  EXPECT_TRUE(read_check_command_line(static_cast<int>(argv.size()), argv.data(), &settings, &failure));
  generation_run run;
  EXPECT_TRUE(prepare_run_part(settings.recgen, 0, settings.recgen.record_count, &run, &failure));
  std::string file;
  for (record_block block = next_block(&run); block.record_count > 0; block = next_block(&run)) {
    file.append(block.data, block.size);
  }
  return file;
}

std::string plain_lines(int first, int count) {
  std::string lines;
  for (int i = first; i < first + count; ++i) {
    const std::string number = std::to_string(i);
    lines += std::string(9 - number.size(), '0') + number + "-\r\n";
  }
  return lines;
}

// Writes `content` as the parts of `path` that `ranks` writers of
// `count` records of `line` bytes write: split where their records are.
std::vector<std::string> write_parts(const std::string& path, const std::string& content, std::int64_t count,
                                     std::size_t line, int ranks) {
  std::vector<std::string> names;
  for (int r = 0; r < ranks; ++r) {
    const record_range range = part_range(count, r, ranks);
    const std::size_t start = std::min(content.size(), static_cast<std::size_t>(range.first) * line);
    const std::size_t end = r + 1 == ranks
                                ? content.size()
                                : std::min(content.size(), static_cast<std::size_t>(range.first + range.count) * line);
    names.push_back(part_file_name(path.c_str(), r, ranks));
    write_file(names.back(), content.substr(start, end - start));
  }
  return names;
}

// With --parts: reccheck's report for the parts, then a line for each
// part that holds a problem; `lines` of them, or with -1 some; on the
// output, after reccheck's figures, the count of the parts. With -e
// (`own_records`) a damaged part's problem is told in its own range, in
// its line alone, and the figures add up over every part.
void expect_parts_report(const report& expected, const report& got, int lines = -1, bool own_records = false) {
  EXPECT_EQ(expected.status, got.status);
  const bool as_one = !own_records || expected.status == 0;
  const std::string figures = as_one ? expected.out : got.out.substr(0, got.out.rfind("parts: "));
  EXPECT_EQ(0, got.out.compare(0, figures.size(), figures)) << got.out;
  const std::string problem = as_one ? expected.err : "";
  ASSERT_EQ(0, got.err.compare(0, problem.size(), problem)) << got.err;
  std::string rest = got.err.substr(problem.size());
  // Records missing whose place is not known name no part, and say so last.
  const std::string unplaced = "reccheck-mpi: some records name no part";
  const std::size_t unplaced_at = rest.find(unplaced);
  const bool some_unplaced = unplaced_at != std::string::npos;
  if (some_unplaced) {
    EXPECT_EQ(rest.size(), rest.find('\n', unplaced_at) + 1) << rest;
    rest.resize(unplaced_at);
  }
  int count = 0;
  for (std::size_t at = 0; at < rest.size(); at = rest.find('\n', at) + 1, ++count) {
    EXPECT_EQ(0, rest.compare(at, 30, "reccheck-mpi: to write again: ")) << rest;
  }
  if (lines >= 0) {
    EXPECT_EQ(lines, count) << rest;
  } else if (!some_unplaced) {
    EXPECT_EQ(expected.status != 0, count > 0) << rest;
  }
  const std::string parts = got.out.substr(std::min(figures.size(), got.out.size()));
  EXPECT_EQ(0U, parts.find("parts: ")) << got.out;
  EXPECT_EQ(", " + std::to_string(count) + " to write again\n", parts.substr(parts.find(','))) << got.out;
}

bool has_option(const std::vector<std::string>& options, const std::string& option) {
  return std::find(options.begin(), options.end(), option) != options.end();
}

// The parts that the "to write again" lines of `err` name, in order.
std::vector<std::string> parts_named(const std::string& err) {
  const std::string start = "reccheck-mpi: to write again: ";
  const std::string host = " (read on host ";
  std::vector<std::string> parts;
  for (std::size_t at = err.find(start); at != std::string::npos; at = err.find(start, at + 1)) {
    const std::size_t name = at + start.size();
    parts.push_back(err.substr(name, err.find(host, name) - name));
  }
  return parts;
}

// reccheck-mpi on 1 to `most` ranks gives reccheck's report for the same
// arguments.
void expect_reccheck_report(const std::vector<std::string>& arguments, int most = 7) {
  const report expected = reccheck_report(arguments);
  for (int count = 1; count <= most; ++count) {
    EXPECT_EQ(expected, ranks_report(count, arguments)) << count << " ranks:" << describe(arguments);
  }
}

// 2000 records of 20 characters, in the written order, and sorted on 7:3.
const std::vector<std::string> command = {"-l20", "1:5", "7:3", "12-15", "2000"};
constexpr std::int64_t count = 2000;
constexpr std::size_t line = 22;

const std::string& good_file() {
  static const std::string file = written(command);
  return file;
}

const std::string& sorted_file() {
  static const std::string file = [] {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < good_file().size(); at += line) lines.push_back(good_file().substr(at, line));
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return a.compare(6, 3, b, 6, 3) < 0; });
    std::string sorted;
    for (const std::string& each : lines) sorted += each;
    return sorted;
  }();
  return file;
}

}  // namespace

TEST(ReadersOnThreads, GoodFilesAndSortedCopiesInBothModes) {
  temp_directory directory;
  const std::string f = directory.file("test.dat"), sorted = directory.file("sorted.dat");
  const std::string empty = directory.file("empty"), a = directory.file("a"), b = directory.file("b");
  write_file(f, good_file());
  write_file(sorted, sorted_file());
  write_file(empty, "");
  // Files split at line ends; an empty first file.
  write_file(a, good_file().substr(0, 700 * line));
  write_file(b, good_file().substr(700 * line));
  const std::vector<std::vector<std::string>> rows = {
      {f},
      joined({f, "--"}, command),
      joined({"-e", f, "--"}, command),
      {"-s", f},
      joined({"-s", "-k", "7:3", sorted, "--"}, command),
      joined({"-s", "-k7-9", "-k1:5", sorted, "--"}, command),
      joined({"-e", sorted, "--"}, command),
      {"-l20", sorted},
      joined({"-e", empty, a, empty, b, "--"}, command),
      joined({b, a, "--"}, command),
      {empty},
      {"-e", empty, "--", "-l7", "3"},
  };
  for (const std::vector<std::string>& row : rows) expect_reccheck_report(row);

  // recgen-mpi's parts, with fewer records than ranks too (empty parts).
  for (const std::vector<std::string>& arguments : {command, std::vector<std::string>{"-r", "-l7", "3"}}) {
    const std::string file = written(arguments);
    const std::int64_t records = std::stoll(arguments.back());
    for (int ranks = 1; ranks <= 7; ++ranks) {
      temp_directory parts;
      const std::string p = parts.file("p.dat");
      const std::vector<std::string> names =
          write_parts(p, file, records, file.size() / static_cast<std::size_t>(records), ranks);
      for (const std::vector<std::string>& options :
           {std::vector<std::string>{"-e"}, std::vector<std::string>{"-s"}, std::vector<std::string>{}}) {
        const report expected = reccheck_report(joined(joined(options, names), joined({"--"}, arguments)));
        const std::vector<std::string> check = joined(joined({"--parts"}, options), joined({p, "--"}, arguments));
        SCOPED_TRACE(std::to_string(ranks) + " ranks:" + describe(check));
        expect_parts_report(expected, ranks_report(ranks, check));
      }
    }
  }
}

// Ranges of a random run start at their records' draws, and a range that
// starts in a later file at its line, wherever the files are cut.
TEST(ReadersOnThreads, RandomRunAsReccheckReportsIt) {
  temp_directory directory;
  const std::vector<std::string> random = {"-r", "-l20", "1:5", "7:3", "12:2", "300"};
  const std::string file = written(random);
  std::string lost = file;
  lost.erase(150 * line, line);
  const std::string a = directory.file("a"), b = directory.file("b");
  for (const std::string& content : {file, lost}) {
    write_file(a, content.substr(0, 77 * line));
    write_file(b, content.substr(77 * line));
    for (const char* option : {"-e", "-s"}) expect_reccheck_report(joined({option, a, b, "--"}, random));
  }
}

namespace {

struct damage {
  const char* name;
  std::string (*apply)(const std::string& lines, std::size_t at, std::size_t line);
};

const damage damages[] = {
    {"none", [](const std::string& lines, std::size_t, std::size_t) { return lines; }},
    {"a changed byte",
     [](const std::string& lines, std::size_t at, std::size_t line) {
       std::string changed = lines;
       changed[at * line + 7] = changed[at * line + 7] == '9' ? '0' : '9';
       return changed;
     }},
    {"a bad character",
     [](const std::string& lines, std::size_t at, std::size_t line) {
       std::string changed = lines;
       changed[at * line + 4] = 'x';
       return changed;
     }},
    {"a NUL byte",
     [](const std::string& lines, std::size_t at, std::size_t line) {
       std::string changed = lines;
       changed[at * line + 2] = '\0';
       return changed;
     }},
    {"a lost line", [](const std::string& lines, std::size_t at,
                       std::size_t line) { return std::string(lines).erase(at * line, line); }},
    {"a doubled line",
     [](const std::string& lines, std::size_t at, std::size_t line) {
       return std::string(lines).insert(at * line, lines.substr(at * line, line));
     }},
    {"a cut line", [](const std::string& lines, std::size_t at,
                      std::size_t line) { return std::string(lines).erase(at * line + 3, 4); }},
    {"LF without CR", [](const std::string& lines, std::size_t at,
                         std::size_t line) { return std::string(lines).erase(at * line + line - 2, 1); }},
    {"a longer line", [](const std::string& lines, std::size_t at,
                         std::size_t line) { return std::string(lines).insert(at * line + 2, 1, '0'); }},
    {"trailing bytes", [](const std::string& lines, std::size_t, std::size_t) { return lines + "0000"; }},
    {"swapped with the next",
     [](const std::string& lines, std::size_t at, std::size_t line) {
       std::string swapped = lines;
       if ((at + 2) * line <= lines.size()) {
         swapped.replace(at * line, line, lines.substr((at + 1) * line, line));
         swapped.replace((at + 1) * line, line, lines.substr(at * line, line));
       }
       return swapped;
     }},
};

class ReadersOnThreadsDamage : public testing::TestWithParam<int> {};

}  // namespace

// Each kind of damage, in the first line, the last, and at and before
// the edges of the ranges, checked by 1 to 7 ranks with every set of
// options, as one stream of two files (the second empty, or the first, or
// cut within) and as two parts.
TEST_P(ReadersOnThreadsDamage, IsReccheckReportWhereverTheDamageIs) {
  constexpr int lines = 23;
  constexpr std::size_t length = 12;  // plain_lines' with CR LF
  temp_directory directory;
  const std::string good = plain_lines(0, lines);
  const damage& d = damages[GetParam()];
  const std::vector<std::vector<std::string>> option_sets = {{}, {"-s"}, {"-e"}, {"-s", "-k", "8:2"}, {"-l10"}};
  for (int ranks = 1; ranks <= 7; ++ranks) {
    std::vector<std::size_t> places = {0, lines - 1};
    for (int r = 1; r < ranks; ++r) {
      const auto edge = static_cast<std::size_t>(part_range(lines, r, ranks).first);
      places.insert(places.end(), {edge - 1, edge});
    }
    if (ranks == 1) places.push_back(lines / 2);
    for (std::size_t place = 0; place < places.size(); ++place) {
      const std::size_t at = places[place];
      if (std::string(d.name) == "none" && at > 0) break;
      const std::string content = d.apply(good, at, length);
      // The files cut at the start, within and at the end, in turn.
      const std::size_t cuts[] = {0, 9 * length, content.size()};
      {
        const std::size_t cut = cuts[(place + static_cast<std::size_t>(ranks)) % 3];
        const std::string p = directory.file("p"), a = directory.file("p.0"), b = directory.file("p.1");
        write_file(a, content.substr(0, cut));
        write_file(b, content.substr(cut));
        for (const std::vector<std::string>& options : option_sets) {
          for (const bool against : {false, true}) {
            if (!against && options.size() == 1 && options[0] == "-e") continue;
            const std::vector<std::string> tail =
                against ? std::vector<std::string>{"--", std::to_string(lines)} : std::vector<std::string>{};
            const std::vector<std::string> arguments = joined(joined(options, {a, b}), tail);
            SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(at) + ", cut at " + std::to_string(cut) + ", " +
                         std::to_string(ranks) + " ranks:" + describe(arguments));
            const report expected = reccheck_report(arguments);
            EXPECT_EQ(expected, ranks_report(ranks, arguments));
            // With -e, parts are checked against their own records: cut elsewhere, they are not parts.
            if (ranks == 2 && !(against && has_option(options, "-e"))) {
              expect_parts_report(reccheck_report(arguments, true),
                                  ranks_report(2, joined(joined(joined({"--parts"}, options), {p}), tail)));
            }
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachDamage, ReadersOnThreadsDamage, testing::Range(0, static_cast<int>(std::size(damages))));

// The 2000 records, damaged in the first range, at the first line of
// rank 1's range or the last before it, and in the last, in one file or
// as parts, at 1 to 5 ranks.
TEST(ReadersOnThreads, DamageInTheFirstRangeAtAnEdgeAndInTheLast) {
  const std::vector<std::vector<std::string>> option_sets = {
      joined({"--"}, command), joined({"-s", "-k", "7:3", "--"}, command), joined({"-e", "--"}, command), {"-s"}};
  for (int ranks = 1; ranks <= 5; ++ranks) {
    const std::size_t edge = static_cast<std::size_t>(ranks > 1 ? part_range(count, 1, ranks).first : count / 2);
    int turn = 0;
    for (const damage& d : damages) {
      for (const std::size_t at : {std::size_t{3}, edge - 1, edge, std::size_t{count - 3}}) {
        const std::string content = d.apply(at == 3 || at == count - 3 ? good_file() : sorted_file(), at, line);
        const std::vector<std::string>& options = option_sets[static_cast<std::size_t>(turn++) % option_sets.size()];
        SCOPED_TRACE(std::string(d.name) + " at record " + std::to_string(at + 1) + ", " + std::to_string(ranks) +
                     " ranks");
        temp_directory directory;
        write_file(directory.file("f"), content);
        const std::vector<std::string> one = joined({directory.file("f")}, options);
        EXPECT_EQ(reccheck_report(one), ranks_report(ranks, one)) << describe(one);
        const std::string p = directory.file("p.dat");
        const std::vector<std::string> names = write_parts(p, content, count, line, ranks);
        const bool own_records = has_option(options, "-e");
        expect_parts_report(reccheck_report(joined(names, options), true),
                            ranks_report(ranks, joined({"--parts", p}, options)), -1, own_records);
      }
    }
  }
}

TEST(ReadersOnThreads, RefusesWhatReccheckRefusesAndWhatRanksCannotShare) {
  temp_directory directory;
  const std::string f = directory.file("f");
  write_file(f, good_file());
  // Refused before any file is read, with --parts and without.
  const std::vector<std::vector<std::string>> usage_rows = {
      {},
      {"-x", f},
      {"-s", f, "-k"},
      {"-e", f},
      {"-k", "1:3", f},
      {f, "--"},
      {f, "--", "-x", "5"},
      {f, "--", "-l10", "1:20", "5"},
      {"-l19", f, "--", "-l20", "5"},
  };
  for (const std::vector<std::string>& row : usage_rows) {
    const report expected = reccheck_report(row);
    for (int ranks = 1; ranks <= 5; ++ranks) {
      EXPECT_EQ(expected, ranks_report(ranks, row)) << ranks << " ranks:" << describe(row);
      EXPECT_EQ(expected, ranks_report(ranks, joined({"--parts"}, row))) << ranks << " ranks: --parts" << describe(row);
    }
  }
  // Without a FILE, --parts alone too.
  EXPECT_EQ("reccheck: no FILE to check\n" + std::string(check_usage_line), ranks_report(3, {"--parts"}).err);
  EXPECT_EQ(1, ranks_report(3, {"--parts"}).status);
  // A part or reports to combine are one process's work, refused on ranks.
  for (const char* option : {"--part", "--combine"}) {
    std::vector<std::string> row = {option};
    if (row[0] == "--part") row.push_back("1/3");
    row.insert(row.end(), {f, "--", "-l20", "5"});
    const report refused = ranks_report(3, row);
    EXPECT_EQ(
        "reccheck-mpi: " + std::string(option) + " is one process's work: run reccheck\n" + reccheck_mpi_usage_line,
        refused.err);
    EXPECT_EQ(1, refused.status);
  }
  // The check goes on past a bad line: a later file that is missing is
  // reported.
  const std::string bad = directory.file("bad");
  write_file(bad, good_file().substr(0, 100 * line) + "x" + good_file().substr(100 * line));
  const std::string missing = directory.file("missing");
  const std::vector<std::vector<std::string>> file_rows = {{"-s", "-k", "15:7", f},
                                                           {f, missing},
                                                           {missing, f},
                                                           {directory.path},
                                                           {bad, missing},
                                                           {f, bad, missing, "--", "-l20", "3"},
                                                           {"-s", "-k", "15:7", "-l20", missing}};
  for (const std::vector<std::string>& row : file_rows) expect_reccheck_report(row, 5);
  EXPECT_EQ(1, reccheck_report({bad, missing}).status);

  const std::string stdin_refused =
      "reccheck-mpi: standard input cannot be shared by several ranks: give the input as files\n";
  for (int ranks = 1; ranks <= 5; ++ranks) {
    struct refusal {
      std::vector<std::string> arguments;
      std::string err;  // a text ending in "..." is a prefix
      int lines = 1;
    };
    const refusal refusals[] = {
        {{"-"}, stdin_refused},
        {{f, "-", "--", "5"}, stdin_refused},
        {{"--parts", "-"}, stdin_refused},
        {{"--parts", f, f}, "reccheck-mpi: --parts takes one FILE, the name recgen-mpi --parts was given\n"},
        {{"--parts", directory.file("nothing")},
         "reccheck-mpi: " + part_file_name(directory.file("nothing").c_str(), 0, ranks) + " on host ...",
         2 * ranks},  // every part's message, then every part to write again
    };
    for (const refusal& r : refusals) {
      SCOPED_TRACE(std::to_string(ranks) + " ranks:" + describe(r.arguments));
      const report result = ranks_report(ranks, r.arguments);
      EXPECT_EQ(1, result.status);
      EXPECT_EQ("", result.out);
      if (r.err.size() > 3 && r.err.compare(r.err.size() - 3, 3, "...") == 0) {
        EXPECT_EQ(r.err.substr(0, r.err.size() - 3), result.err.substr(0, r.err.size() - 3));
        EXPECT_EQ(r.lines, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
      } else {
        EXPECT_EQ(r.err, result.err);
      }
    }
    // A part missing: the last rank's; then the parts of more ranks than check them.
    temp_directory parts;
    const std::string q = parts.file("q.dat");
    write_parts(q, good_file(), count, line, ranks);
    const std::string last = part_file_name(q.c_str(), ranks - 1, ranks);
    std::remove(last.c_str());
    report result = ranks_report(ranks, {"--parts", q});
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(0U, result.err.find("reccheck-mpi: " + last + " on host ")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("\nreccheck-mpi: to write again: " + last + " (read on host "))
        << result.err;
    EXPECT_EQ(2, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    write_parts(q, good_file(), count, line, ranks + 1);
    result = ranks_report(ranks, {"--parts", q});
    EXPECT_EQ(1, result.status);
    const std::string beyond = part_file_name(q.c_str(), ranks, ranks + 1);
    EXPECT_EQ(0U, result.err.find("reccheck-mpi: " + beyond + " on host ")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("it exists: the parts are of more than " + std::to_string(ranks)));
    EXPECT_EQ(1, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
  }
}

#ifndef _WIN32
// A FIFO is looked at, not opened: its open would wait for a writer.
TEST(ReadersOnThreads, RefusesAFifoWithoutOpeningIt) {
  temp_directory directory;
  const std::string fifo = directory.file("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (int ranks = 1; ranks <= 3; ++ranks) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{fifo, "--", "0"}, std::vector<std::string>{"--parts", directory.file("p")}}) {
      if (arguments[0] == "--parts") {
        for (int r = 0; r < ranks; ++r)
          ASSERT_EQ(0, mkfifo(part_file_name(arguments[1].c_str(), r, ranks).c_str(), 0600));
      }
      auto run = std::async(std::launch::async, [&] { return ranks_report(ranks, arguments); });
      if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the opens that wait go on, so that the test fails instead of hanging.
        std::vector<int> writers = {open(fifo.c_str(), O_WRONLY | O_NONBLOCK)};
        for (int r = 0; r < ranks; ++r) {
          writers.push_back(open(part_file_name(directory.file("p").c_str(), r, ranks).c_str(), O_WRONLY | O_NONBLOCK));
        }
        ADD_FAILURE() << "the check waited for a writer of the FIFO";
        run.wait();
        for (const int fd : writers) {
          if (fd >= 0) close(fd);
        }
        continue;
      }
      const report result = run.get();
      const std::string path = arguments[0] == "--parts" ? part_file_name(arguments[1].c_str(), 0, ranks) : fifo;
      EXPECT_EQ(1, result.status);
      EXPECT_EQ("", result.out);
      EXPECT_EQ(0U, result.err.find("reccheck-mpi: " + path + " on host ")) << result.err;
      EXPECT_NE(std::string::npos,
                result.err.find(": not a regular file: several ranks cannot share a pipe or a device\n"))
          << result.err;
      // With --parts, every part's message, then every part to write again.
      const int lines = arguments[0] == "--parts" ? 2 * ranks : 1;
      EXPECT_EQ(lines, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
      if (arguments[0] == "--parts") {
        for (int r = 0; r < ranks; ++r) std::remove(part_file_name(arguments[1].c_str(), r, ranks).c_str());
      }
    }
  }
}
#endif

// Where rank 0 and another rank see different files at one path (a path
// local to each node), the check is refused: compared are kind, inode,
// size and time of change, not the device, which NFS clients may number
// differently.
TEST(ReadersOnThreads, NotTheSameFileIsToldApartButTheDeviceIsNotCompared) {
  file_identity first;
  first.kind = file_kind::regular;
  first.device = 10;
  first.inode = 77;
  first.size = 4400;
  first.changed_nanoseconds = 1700000000123456789;
  file_identity seen = first;
  seen.device = 11;
  EXPECT_EQ("", not_the_same_file("reccheck-mpi", "f", "h", seen, first));
  const std::string end = ": every rank must see the same file (a shared path), or check parts with --parts\n";
  seen.size = 4378;
  EXPECT_EQ("reccheck-mpi: f on host h: a file of 4378 bytes, where rank 0 finds 4400" + end,
            not_the_same_file("reccheck-mpi", "f", "h", seen, first));
  const std::string other =
      "reccheck-mpi: f on host h: not the file that rank 0 finds there (another inode or time of change)" + end;
  seen = first;
  seen.inode = 78;
  EXPECT_EQ(other, not_the_same_file("reccheck-mpi", "f", "h", seen, first));
  seen = first;
  seen.changed_nanoseconds += 1;
  EXPECT_EQ(other, not_the_same_file("reccheck-mpi", "f", "h", seen, first));
  seen = first;
  seen.kind = file_kind::directory;
  EXPECT_EQ(other, not_the_same_file("reccheck-mpi", "f", "h", seen, first));
}

TEST(ReadersOnThreads, HelpAndVersionAreItsOwnOnce) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"-s", "--help"},
        std::vector<std::string>{"--parts", "--help"}, std::vector<std::string>{"f", "-e", "--help", "--", "5"}}) {
    for (int ranks = 1; ranks <= 3; ++ranks) {
      const report help = ranks_report(ranks, arguments);
      EXPECT_EQ(0, help.status);
      EXPECT_EQ("", help.err);
      EXPECT_EQ(0U, help.out.find(reccheck_mpi_usage_line)) << help.out;
      EXPECT_EQ(std::string::npos, help.out.find(reccheck_mpi_usage_line, 1)) << "once:\n" << help.out;
      EXPECT_NE(std::string::npos, help.out.find("  --parts "));
      EXPECT_EQ(std::string::npos, help.out.find("- is standard input"));
      EXPECT_EQ(std::string::npos, help.out.find("reccheck(1)"));
    }
  }
  const report version = ranks_report(3, {"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("reccheck-mpi " RECGEN_VERSION "\n", version.out);
  EXPECT_EQ("", version.err);
}

// -o: rank 0 writes the report to its file, opened once the arguments
// are read and emptied once every rank has read its range; a file that is
// an input is refused before anything is read, a read that fails on any
// rank leaves the file as it was (and makes none), and a report that
// can't be written ends every rank with 1 and a message, as reccheck
// does. -q leaves only the status, and the report to -o's file.
TEST(ReadersOnThreads, WriteTheReportToTheFileOfDashO) {
  temp_directory directory;
  const std::string f = directory.file("f");
  const std::string report_file = directory.file("report");
  write_file(f, plain_lines(0, 500));
  const report alone = reccheck_report({f, "--", "500"});
  for (int ranks = 1; ranks <= 4; ++ranks) {
    SCOPED_TRACE(ranks);
    write_file(report_file, "old");
    const report to_file = ranks_report(ranks, {"-o", report_file, f, "--", "500"});
    EXPECT_EQ(0, to_file.status);
    EXPECT_EQ("", to_file.out);
    EXPECT_EQ("", to_file.err);
    EXPECT_EQ(alone.out, read_file(report_file).value_or(""));
    const report input = ranks_report(ranks, {"-o" + f, f, "--", "500"});
    EXPECT_EQ(1, input.status);
    EXPECT_EQ("reccheck: -o " + f + " is one of the inputs\n", input.err);
    EXPECT_EQ(plain_lines(0, 500), read_file(f).value_or(""));
    for (const std::string& path : {report_file, directory.file("new")}) {
      const report unread = ranks_report(ranks, {"-o", path, f, "--", "500"}, {fault_kind::read, ranks - 1, 1});
      EXPECT_EQ(1, unread.status);
      EXPECT_EQ("reccheck: " + f + ": " + system_error_text(EIO) + "\n", unread.err);
    }
    EXPECT_EQ(alone.out, read_file(report_file).value_or(""));
    EXPECT_FALSE(read_file(directory.file("new")).has_value());
    const report quiet = ranks_report(ranks, {"-q", f, "--", "501"});
    EXPECT_EQ(2, quiet.status);
    EXPECT_EQ("", quiet.out + quiet.err);
    const report quiet_to_file = ranks_report(ranks, {"-q", "-o", report_file, f, "--", "500"});
    EXPECT_EQ(0, quiet_to_file.status);
    EXPECT_EQ("", quiet_to_file.out + quiet_to_file.err);
    EXPECT_EQ(alone.out, read_file(report_file).value_or(""));
#ifndef _WIN32
    const report full = ranks_report(ranks, {"-o", "/dev/full", f, "--", "500"});
    EXPECT_EQ(1, full.status);
    EXPECT_EQ("reccheck: /dev/full: No space left on device\n", full.err);
#endif
  }
}

namespace {

// The calls a rank of the check can fail in, and what a failure of one
// says: every open and read of the input (the check, the collection of
// the chosen lines, the fetch of the named texts), every allocation (of
// each phase's tables, at rank 0 the matching and the missing records'
// texts), every write of the figures.
struct failing_call {
  fault_kind kind;
  const char* name;
};

const failing_call failing_calls[] = {
    {fault_kind::open, "open"},
    {fault_kind::read, "read"},
    {fault_kind::allocation, "allocation"},
    {fault_kind::write, "write"},
};

}  // namespace

// Each call that can fail, on each rank in turn, at 1 to 5 ranks: every run
// ends, in bounded time, with status 1 and the message once.
TEST(ReadersOnThreads, EveryFailingCallOnEveryRankEndsTogether) {
  temp_directory directory;
  const std::string f = directory.file("f");
  // A changed record in each range of up to 5 ranks: each rank names one;
  // and a line in place of another, whose second copy must be found.
  std::string content = good_file();
  for (const std::size_t at : {100, 500, 900, 1300, 1700})
    content[at * line + 7] = content[at * line + 7] == '9' ? '0' : '9';
  content.replace(1900 * line, line, content.substr(1800 * line, line));
  write_file(f, content);
  const std::vector<std::string> arguments = joined({f, "--"}, command);
  const report clean = reccheck_report(arguments);
  ASSERT_EQ(2, clean.status);
  const std::string read_failure = "reccheck: " + f + ": " + system_error_text(EIO) + "\n";
  for (int ranks = 1; ranks <= 5; ++ranks) {
    std::vector<fault_counts> counts(static_cast<std::size_t>(ranks));
    ASSERT_EQ(clean, ranks_report(ranks, arguments, {}, &counts));
    ASSERT_EQ(static_cast<std::size_t>(ranks), counts.size());
    // Every rank reads its range three times (to check it, to collect its
    // lines, to fetch the one it names); rank 0 alone writes the figures.
    for (int rank = 0; rank < ranks; ++rank) {
      const fault_counts& made = counts[static_cast<std::size_t>(rank)];
      EXPECT_LE(3, made[static_cast<std::size_t>(fault_kind::open)]) << rank;
      EXPECT_LE(3, made[static_cast<std::size_t>(fault_kind::read)]) << rank;
      EXPECT_LE(1, made[static_cast<std::size_t>(fault_kind::allocation)]) << rank;
      EXPECT_EQ(rank == 0, made[static_cast<std::size_t>(fault_kind::write)] > 0) << rank;
    }
    for (const failing_call& call : failing_calls) {
      for (int failing = 0; failing < ranks; ++failing) {
        const std::int64_t made = counts[static_cast<std::size_t>(failing)][static_cast<std::size_t>(call.kind)];
        for (int nth = 1; nth <= made; ++nth) {
          SCOPED_TRACE(std::string(call.name) + " " + std::to_string(nth) + " on rank " + std::to_string(failing) +
                       " of " + std::to_string(ranks));
          auto run = std::async(std::launch::async, [&] {
            return ranks_report(ranks, arguments, {call.kind, failing, nth});
          });
          ASSERT_EQ(std::future_status::ready, run.wait_for(std::chrono::seconds(30))) << "the ranks did not end";
          const report result = run.get();
          EXPECT_EQ(1, result.status);
          if (call.kind == fault_kind::write) {
            // reccheck's: the figures up to the failed write, the problem,
            // then that the figures could not be written.
            EXPECT_EQ(0U, clean.out.rfind(result.out, 0)) << result.out;
            EXPECT_GT(clean.out.size(), result.out.size());
            EXPECT_EQ(clean.err + "reccheck: standard output: " + system_error_text(EIO) + "\n", result.err);
          } else if (call.kind == fault_kind::allocation) {
            // The memory of the records the command line writes is told
            // as recgen tells it.
            EXPECT_EQ("", result.out);
            EXPECT_TRUE(result.err == "reccheck: Insufficient memory!\n" || result.err == "Insufficient memory!\n")
                << result.err;
          } else {
            EXPECT_EQ("", result.out);
            EXPECT_EQ(read_failure, result.err);
          }
        }
      }
    }
  }
}

// What reccheck and reccheck-mpi say of records that differ: the counts
// that are "at least" ones, the first of a text, a count of none.
TEST(ReadersOnThreads, NamesTheRecordsAsReccheckDoes) {
  temp_directory directory;
  const std::string f = directory.file("f");
  const auto expect_named = [&](const std::vector<std::string>& arguments, const std::string& words, int most) {
    const report expected = reccheck_report(arguments);
    EXPECT_EQ(2, expected.status);
    EXPECT_NE(std::string::npos, expected.err.find(words)) << expected.err;
    for (int ranks = 1; ranks <= most; ranks += 2) {
      EXPECT_EQ(expected, ranks_report(ranks, arguments)) << ranks << " ranks:" << describe(arguments);
    }
  };
  // A changed line that is the last of rank 0's range, named with its file,
  // record, byte and text.
  std::string content = good_file();
  content[999 * line + 7] = content[999 * line + 7] == '9' ? '0' : '9';
  write_file(f, content);
  expect_named(joined({f, "--"}, command), f + ": record 1000 (byte 21978)", 5);
  expect_named(joined({f, "--"}, command), content.substr(999 * line, 20), 5);
  // More lines of one text than the table holds texts: one text.
  std::string zeros;
  for (int i = 0; i < 200000; ++i) zeros += "000\r\n";
  write_file(f, zeros);
  expect_named({f, "--", "-l3", "1:1", "200000"},
               ": written 200000 times in the input, 0 times by the command line: 000\n", 5);
  // Buckets of equal counts, which differ in their hashes, more than fit:
  // lower bounds, and why.
  write_file(f, written({"-l12", "1:3", "4:9", "250000"}));
  expect_named({f, "--", "-l12", "250000"}, "at least 74252", 3);
  expect_named({f, "--", "-l12", "250000"}, "reccheck: the counts are lower bounds: the texts of ", 3);
  write_file(f, zeros.substr(0, 25));
  expect_named({f, "--", "-l3", "4"}, "(first as its record 1)", 5);
  write_file(f, written({"5"}).substr(12));
  expect_named({f, "--", "5"}, "reccheck: 0 lines of the input", 5);
}

// With --parts, after the report or the message: every part that holds a
// problem, with the host that read it and its first problem, a line each.
TEST(ReadersOnThreads, NamesEveryPartToWriteAgain) {
  temp_directory directory;
  const std::string p = directory.file("p.dat");
  const std::string host_words = " (read on host ";
  // Parts 1 and 3 of 5 with a changed record, part 4 with a bad line.
  std::string content = good_file();
  for (const std::size_t at : {500, 1300}) content[at * line + 7] = content[at * line + 7] == '9' ? '0' : '9';
  content[1700 * line + 3] = 'x';
  std::vector<std::string> names = write_parts(p, content, count, line, 5);
  // With -e each part's own check finds its problem.
  report result = ranks_report(5, joined({"--parts", "-e", p, "--"}, command));
  EXPECT_EQ(2, result.status);
  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
      lines.push_back(text.substr(at, text.find('\n', at) - at));
    }
    return lines;
  };
  // reccheck's report, then the three parts.
  // The three parts among the lines, in their order.
  const auto expect_three_parts = [&](const std::vector<std::string>& lines, const std::string& first_words) {
    std::vector<std::string> listed;
    for (const std::string& line : lines) {
      if (line.starts_with("reccheck-mpi: to write again: ")) listed.push_back(line);
    }
    ASSERT_EQ(3U, listed.size());
    EXPECT_EQ(0U, listed[0].find("reccheck-mpi: to write again: " + names[1] + host_words)) << listed[0];
    EXPECT_NE(std::string::npos, listed[0].find("): record 101 (byte " + first_words)) << listed[0];
    EXPECT_EQ(0U, listed[1].find("reccheck-mpi: to write again: " + names[3] + host_words)) << listed[1];
    EXPECT_EQ(0U, listed[2].find("reccheck-mpi: to write again: " + names[4] + host_words)) << listed[2];
    EXPECT_NE(std::string::npos, listed[2].find("): record 101 (byte 2203): a character that no record holds"))
        << listed[2];
  };
  std::vector<std::string> lines = lines_of(result.err);
  ASSERT_EQ(3U, lines.size()) << result.err;  // the three parts, each problem in its own range
  EXPECT_EQ(0U, lines[0].find("reccheck-mpi: to write again: " + names[1] + host_words)) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("): record 101 (byte 2207), record 501 of the command line: not what the "
                                             "command line writes there"))
      << lines[0];
  EXPECT_EQ(0U, lines[1].find("reccheck-mpi: to write again: " + names[3] + host_words)) << lines[1];
  EXPECT_EQ(0U, lines[2].find("reccheck-mpi: to write again: " + names[4] + host_words)) << lines[2];
  EXPECT_NE(
      std::string::npos,
      lines[2].find("): record 101 (byte 2203), record 1701 of the command line: a character that no record holds"))
      << lines[2];
  // -q: the status alone, the parts too.
  const report quiet = ranks_report(5, joined({"--parts", "-q", "-e", p, "--"}, command));
  EXPECT_EQ(2, quiet.status);
  EXPECT_EQ("", quiet.out + quiet.err);
  // Without -e, the check goes on past the bad line too.
  result = ranks_report(5, joined({"--parts", p, "--"}, command));
  lines = lines_of(result.err);
  expect_three_parts(lines, "2200): a line the command line does not write");

  // Without the bad line, the records named show the parts that hold
  // them; the records they replace name none.
  content[1700 * line + 3] = good_file()[1700 * line + 3];
  names = write_parts(p, content, count, line, 5);
  result = ranks_report(5, joined({"--parts", p, "--"}, command));
  EXPECT_EQ(2, result.status);
  EXPECT_EQ((std::vector<std::string>{names[1], names[3]}), parts_named(result.err)) << result.err;
  EXPECT_NE(std::string::npos, result.err.find("reccheck-mpi: some records name no part")) << result.err;

  // Parts 2 and 4 lost with their node: the others are checked all the
  // same, and every part is listed after one run.
  std::remove(names[2].c_str());
  std::remove(names[4].c_str());
  result = ranks_report(5, joined({"--parts", p, "--"}, command));
  EXPECT_EQ(1, result.status);
  EXPECT_EQ(0U, result.out.find("records: 1200\n")) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("\nparts: 3 checked, 4 to write again\n")) << result.out;
  EXPECT_EQ((std::vector<std::string>{names[1], names[2], names[3], names[4]}), parts_named(result.err)) << result.err;
  for (const int lost : {2, 4}) {
    EXPECT_NE(std::string::npos, result.err.find("\nreccheck-mpi: " + names[lost] + " on host ")) << result.err;
  }
#ifndef _WIN32  // Windows gives its own text for a missing file
  EXPECT_NE(std::string::npos, result.err.find(names[2] + host_words + "): No such file or directory\n")) << result.err;
#endif
}

namespace {

// What happens to a part: a disk full or lost, a node gone, a stray write.
enum class part_damage { short_by_records, long_by_records, cut_mid_line, changed, missing, unreadable };

// Part `part` (from 0; -1 is the last) with `damage`.
struct damaged_part {
  int part = 0;
  part_damage damage = part_damage::changed;
};

// Damages the part file `name` of lines of `line` bytes; a record too many
// is `extra`.
void damage_part(const std::string& name, part_damage damage, std::size_t line, const std::string& extra) {
  std::string content = read_file(name).value_or("");
  const std::size_t records = content.size() / line;
  switch (damage) {
    case part_damage::short_by_records:
      content.resize((records - (records + 1) / 2) * line);
      break;
    case part_damage::long_by_records:
      content += extra + extra;
      break;
    case part_damage::cut_mid_line:
      content.resize(content.size() - line / 2);
      break;
    case part_damage::changed: {
      char& byte = content[records / 2 * line + 7];
      byte = byte == '9' ? '0' : '9';
      break;
    }
    case part_damage::missing:
    case part_damage::unreadable:
      std::remove(name.c_str());
      if (damage == part_damage::unreadable) std::filesystem::create_directory(name);
      return;
  }
  write_file(name, content);
}

// What the list says of each damage, in the part's own range.
const char* damage_words(part_damage damage) {
  switch (damage) {
    case part_damage::short_by_records:
      return "the part ends after ";
    case part_damage::long_by_records:
      return "a record too many: the part holds ";
    case part_damage::cut_mid_line:
      return "not a whole record and CR LF";
    case part_damage::changed:
      return "of the command line: not what the command line writes there";
    case part_damage::missing:
    case part_damage::unreadable:
      return "";
  }
  return "";
}

// Writes `command`'s records as the parts of `ranks` writers, with
// `damaged` applied; returns the parts' names.
std::vector<std::string> write_damaged_parts(const std::string& p, const std::vector<std::string>& arguments,
                                             std::int64_t records, std::size_t length, int ranks,
                                             const std::vector<damaged_part>& damaged) {
  const std::string content = written(arguments);
  std::vector<std::string> names = write_parts(p, content, records, length, ranks);
  for (const damaged_part& d : damaged) {
    const int part = d.part < 0 ? ranks + d.part : d.part;
    damage_part(names[static_cast<std::size_t>(part)], d.damage, length, content.substr(0, length));
  }
  return names;
}

}  // namespace

// With -e each part is checked against its own records: every part short,
// long, cut, changed, missing or unreadable is named in one run, in its
// own range, and no other, at 2 to 8 ranks; the first part and the last,
// several at once, and an empty first part (fewer records than parts).
TEST(ReadersOnThreads, WithDashEEveryBadPartIsNamedAndNoOther) {
  using enum part_damage;
  const std::vector<std::vector<damaged_part>> sets = {
      {},
      {{0, short_by_records}},
      {{-1, short_by_records}},
      {{0, long_by_records}},
      {{-1, long_by_records}},
      {{0, cut_mid_line}},
      {{-1, cut_mid_line}},
      {{1, changed}},
      {{0, missing}},
      {{-1, missing}},
      {{0, unreadable}},
      {{-1, unreadable}},
      {{0, short_by_records}, {-1, long_by_records}},
      {{0, changed}, {1, missing}, {-1, cut_mid_line}},
      {{1, missing}, {3, changed}, {6, cut_mid_line}},  // of 8: all three named in one run
      {{0, unreadable}, {1, long_by_records}, {2, short_by_records}, {-1, changed}},
  };
  const std::vector<std::string> few = {"-l20", "1:5", "7:3", "12-15", "5"};
  temp_directory directory;
  int run = 0;
  for (int ranks = 2; ranks <= 8; ++ranks) {
    for (const bool empty_first : {false, true}) {
      // 5 records of 6 to 8 parts: part 0 holds none.
      if (empty_first && ranks < 6) continue;
      for (const std::vector<damaged_part>& damaged : sets) {
        bool fits = true;
        std::vector<int> parts;  // each damaged once
        for (const damaged_part& d : damaged) {
          const int part = d.part < 0 ? ranks + d.part : d.part;
          fits = fits && std::find(parts.begin(), parts.end(), part) == parts.end();
          parts.push_back(part);
          fits = fits && d.part < ranks &&
                 !(empty_first && d.part == 0 && d.damage != long_by_records && d.damage != missing &&
                   d.damage != unreadable);
          fits = fits && !(empty_first && d.part != 0);  // the rest of the table at 2000 records
        }
        if (!fits) continue;
        const std::vector<std::string>& arguments = empty_first ? few : command;
        const std::string p = directory.file(std::to_string(run++) + ".p");
        const std::vector<std::string> names =
            write_damaged_parts(p, arguments, empty_first ? 5 : count, line, ranks, damaged);
        std::vector<std::string> expected;
        std::vector<std::string> words;
        int lost = 0;
        for (int part = 0; part < ranks; ++part) {
          for (const damaged_part& d : damaged) {
            if ((d.part < 0 ? ranks + d.part : d.part) != part) continue;
            expected.push_back(names[static_cast<std::size_t>(part)]);
            words.push_back(damage_words(d.damage));
            lost += d.damage == missing || d.damage == unreadable ? 1 : 0;
          }
        }
        const report result = ranks_report(ranks, joined({"--parts", "-e", p, "--"}, arguments));
        SCOPED_TRACE(std::to_string(ranks) + " ranks, " + std::to_string(damaged.size()) + " damaged" +
                     (empty_first ? ", part 0 empty" : "") + "\n" + result.err);
        EXPECT_EQ(lost > 0 ? 1 : damaged.empty() ? 0 : 2, result.status);
        ASSERT_EQ(expected, parts_named(result.err));
        for (std::size_t k = 0; k < expected.size(); ++k) {
          const std::size_t at = result.err.find("to write again: " + expected[k] + " ");
          EXPECT_NE(std::string::npos, result.err.substr(at, result.err.find('\n', at) - at).find(words[k]));
        }
        EXPECT_EQ(std::string::npos, result.err.find("reccheck: ")) << "a problem told by its place in the stream";
        EXPECT_NE(std::string::npos, result.out.find("parts: " + std::to_string(ranks - lost) + " checked, " +
                                                     std::to_string(expected.size()) + " to write again\n"))
            << result.out;
      }
    }
  }
}

// Without -e the parts are one set of lines: a part is named only where
// a problem lies in it, and where records repeat, a record lost or a line
// too many of a repeated text names no part rather than a good one.
TEST(ReadersOnThreads, WithoutDashERepeatsNeverBlameAGoodPart) {
  using enum part_damage;
  struct row {
    std::vector<std::string> arguments;
    std::int64_t records;
    std::size_t length;
    std::vector<damaged_part> damaged;
    std::vector<int> named;  // the parts to be named (-1: the last)
  };
  const std::vector<std::string> letters = {"-r", "-l4", "1:1", "400"};  // 26 texts: every one repeats
  const std::vector<row> rows = {
      {letters, 400, 6, {{0, short_by_records}}, {}},
      {letters, 400, 6, {{1, short_by_records}}, {}},
      {letters, 400, 6, {{-1, long_by_records}}, {}},
      {letters, 400, 6, {{0, missing}}, {0}},
      {letters, 400, 6, {{1, cut_mid_line}}, {1}},
      {letters, 400, 6, {{0, short_by_records}, {-1, missing}}, {-1}},
      // Records written once: the later copy of a doubled line, and a changed one.
      {command, count, line, {{-1, long_by_records}}, {-1}},
      {command, count, line, {{1, changed}}, {1}},
  };
  temp_directory directory;
  int run = 0;
  for (int ranks = 2; ranks <= 8; ranks += 3) {
    for (const row& r : rows) {
      const std::string p = directory.file(std::to_string(run++) + ".p");
      const std::vector<std::string> names = write_damaged_parts(p, r.arguments, r.records, r.length, ranks, r.damaged);
      std::vector<std::string> expected;
      for (const int part : r.named)
        expected.push_back(names[static_cast<std::size_t>(part < 0 ? ranks + part : part)]);
      const report result = ranks_report(ranks, joined({"--parts", p, "--"}, r.arguments));
      SCOPED_TRACE(std::to_string(ranks) + " ranks:" + describe(r.arguments) + "\n" + result.err);
      EXPECT_NE(0, result.status);
      EXPECT_EQ(expected, parts_named(result.err));
    }
  }
}

// With --parts, a part whose read fails is listed after the others are
// checked (status 1), on every rank in turn; no memory on any rank ends
// every rank at once with its one message, and lists nothing.
TEST(ReadersOnThreads, WithPartsAReadFailureIsListedAndNoMemoryEndsAll) {
  temp_directory directory;
  const std::string p = directory.file("p.dat");
  for (int ranks = 2; ranks <= 5; ++ranks) {
    const std::vector<std::string> names = write_parts(p, good_file(), count, line, ranks);
    for (const bool exact : {true, false}) {
      const std::vector<std::string> arguments =
          joined(joined({"--parts"}, exact ? std::vector<std::string>{"-e"} : std::vector<std::string>{}),
                 joined({p, "--"}, command));
      for (int failing = 0; failing < ranks; ++failing) {
        SCOPED_TRACE(std::to_string(ranks) + " ranks, -e: " + std::to_string(exact) + ", rank " +
                     std::to_string(failing));
        report result = ranks_report(ranks, arguments, {fault_kind::read, failing, 1});
        EXPECT_EQ(1, result.status);
        EXPECT_EQ(std::vector<std::string>{names[static_cast<std::size_t>(failing)]}, parts_named(result.err))
            << result.err;
        EXPECT_NE(std::string::npos, result.err.find("reccheck: " + names[static_cast<std::size_t>(failing)] + ": " +
                                                     system_error_text(EIO) + "\n"))
            << result.err;
        EXPECT_NE(std::string::npos,
                  result.out.find("parts: " + std::to_string(ranks - 1) + " checked, 1 to write again\n"))
            << result.out;
        // Without -e, the records of the part left out are missing, and counted.
        const std::string missing =
            std::to_string(part_range(count, failing, ranks).count) + " records of the command line missing\n";
        EXPECT_EQ(!exact, std::string::npos != result.err.find(missing)) << result.err;
        result = ranks_report(ranks, arguments, {fault_kind::allocation, failing, 1});
        EXPECT_EQ(1, result.status);
        EXPECT_EQ("", result.out);
        EXPECT_EQ("reccheck: Insufficient memory!\n", result.err);
      }
    }
  }
}

// With -o, the report ends with the count of the parts and, for
// scripts, a "write again:" line for each part to write again.
TEST(ReadersOnThreads, WithDashOTheReportListsThePartsToWriteAgain) {
  using enum part_damage;
  temp_directory directory;
  const std::string p = directory.file("p.dat");
  const std::string report_file = directory.file("report");
  const std::vector<std::string> names =
      write_damaged_parts(p, command, count, line, 5, {{1, short_by_records}, {3, missing}, {4, changed}});
  const report result = ranks_report(5, joined({"--parts", "-e", "-o", report_file, p, "--"}, command));
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ((std::vector<std::string>{names[1], names[3], names[4]}), parts_named(result.err));
  const std::string text = read_file(report_file).value_or("");
  const std::string list = "parts: 4 checked, 3 to write again\nwrite again: " + names[1] +
                           "\nwrite again: " + names[3] + "\nwrite again: " + names[4] + "\n";
  ASSERT_LE(list.size(), text.size()) << text;
  EXPECT_EQ(list, text.substr(text.size() - list.size())) << text;
  EXPECT_EQ(0U, text.find("records: ")) << text;
  // -q: the status alone on the terminal, the list in the report all the same.
  const report quiet = ranks_report(5, joined({"--parts", "-q", "-e", "-o", report_file, p, "--"}, command));
  EXPECT_EQ(1, quiet.status);
  EXPECT_EQ("", quiet.out + quiet.err);
  EXPECT_EQ(text, read_file(report_file).value_or(""));
}

// With -s, a record missing names the part at its sorted place, and both
// parts where that place is their boundary.
TEST(ReadersOnThreads, WithDashSAMissingRecordNamesThePartsAtItsSortedPlace) {
  temp_directory directory;
  const std::string p = directory.file("s.dat");
  for (int ranks = 2; ranks <= 4; ++ranks) {
    const std::vector<std::string> names = write_parts(p, sorted_file(), count, line, ranks);
    // The middle of part 1 lost: in part 1; its end lost: at its boundary with part 2 (or the end).
    for (const bool at_end : {false, true}) {
      std::string part = read_file(names[1]).value_or("");
      const std::size_t records = part.size() / line;
      part.erase(records / 2 * line, at_end ? std::string::npos : line);
      write_file(names[1], part);
      const report result = ranks_report(ranks, joined({"--parts", "-s", "-k", "7:3", p, "--"}, command));
      SCOPED_TRACE(std::to_string(ranks) + " ranks, at the end: " + std::to_string(at_end) + "\n" + result.err);
      EXPECT_EQ(2, result.status);
      std::vector<std::string> expected = {names[1]};
      if (at_end && ranks > 2) expected.push_back(names[2]);
      EXPECT_EQ(expected, parts_named(result.err));
    }
  }
}

namespace {

// reccheck -j `threads` in this process, as its main function runs it,
// with the threads `start` starts.
report threads_report(int threads, const std::vector<std::string>& arguments, thread_starter start = start_thread) {
  const std::vector<const char*> argv = argv_of("reccheck", arguments);
  captured_streams streams;
  const int status =
      check_on_threads(static_cast<int>(argv.size()), argv.data(), threads, streams.out, streams.err, start);
  return streams.finish(status);
}

// A start of threads that gives out after `starts_left` of them, as the
// system does when a limit or the memory for a stack runs out.
int starts_left = 0;
bool start_some(void (*body)(void*), void* context, std::size_t stack_bytes, started_thread* thread) {
  if (starts_left == 0) return false;
  --starts_left;
  return start_thread(body, context, stack_bytes, thread);
}

}  // namespace

// reccheck -j N prints what -j 1 prints, with its status: good files,
// sorted copies, several files as one stream, every kind of damage, at the
// threads' range edges.
TEST(ReccheckThreads, GivesTheReportOfOneThread) {
  temp_directory directory;
  const std::string f = directory.file("f"), sorted = directory.file("s"), a = directory.file("a"),
                    b = directory.file("b"), empty = directory.file("e"), missing = directory.file("missing");
  write_file(f, good_file());
  write_file(sorted, sorted_file());
  write_file(a, good_file().substr(0, 700 * line));
  write_file(b, good_file().substr(700 * line));
  write_file(empty, "");
  const std::vector<std::vector<std::string>> rows = {
      {f},
      joined({f, "--"}, command),
      joined({"-e", f, "--"}, command),
      {"-s", f},
      joined({"-s", "-k", "7:3", sorted, "--"}, command),
      joined({"-e", sorted, "--"}, command),
      joined({"-e", empty, a, empty, b, "--"}, command),
      joined({b, a, "--"}, command),
      {empty},
      {a, missing},
      {"-s", "-k", "15:7", f},
  };
  for (const std::vector<std::string>& row : rows) {
    const report expected = reccheck_report(row);
    for (const int threads : {2, 3, 8, 16}) {
      EXPECT_EQ(expected, threads_report(threads, row)) << threads << " threads:" << describe(row);
    }
  }
  const std::vector<std::vector<std::string>> option_sets = {
      joined({"--"}, command), joined({"-s", "-k", "7:3", "--"}, command), joined({"-e", "--"}, command), {"-s"}, {}};
  for (const int threads : {2, 3, 8}) {
    // The first line of each thread's range, and the last before it.
    std::vector<std::size_t> places = {0, count - 1};
    for (int r = 1; r < threads; ++r) {
      const auto edge = static_cast<std::size_t>(part_range(count, r, threads).first);
      places.insert(places.end(), {edge - 1, edge});
    }
    std::size_t turn = 0;
    for (const damage& d : damages) {
      for (const std::size_t at : places) {
        const std::string content = d.apply(good_file(), at, line);
        write_file(a, content.substr(0, 300 * line));
        write_file(b, content.substr(300 * line));
        // The sets of options in turn, two a place.
        for (const std::size_t pick : {turn, turn + 1}) {
          const std::vector<std::string>& options = option_sets[pick % option_sets.size()];
          const std::vector<std::string> arguments = joined({a, b}, options);
          SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(at) + ", " + std::to_string(threads) +
                       " threads:" + describe(arguments));
          EXPECT_EQ(reccheck_report(arguments), threads_report(threads, arguments));
        }
        turn += 2;
      }
    }
  }
}

// Where threads may have more ranks than records (-j up to 256), and where
// a check fails, the threads give reccheck's report: in reccheck's name,
// with no host and no advice for reccheck-mpi's --parts.
TEST(ReccheckThreads, GiveTheReportOfOneThreadInReccheckWordsAtAnyCount) {
  temp_directory directory;
  const std::string three = directory.file("three"), cut = directory.file("cut"), f = directory.file("f");
  write_file(three, good_file().substr(0, 3 * line));
  write_file(cut, good_file().substr(0, 5 * line + 7));
  std::string damaged = good_file();
  damaged[1500 * line + 3] = '#';
  write_file(f, damaged);
  const std::vector<std::vector<std::string>> rows = {
      {three},
      joined({three, "--"}, command),
      joined({"-e", three, "--"}, command),
      {cut},
      {three, directory.path, f},
      {three, directory.file("missing")},
      joined({f, "--"}, command),
      {"-s", f},
  };
  for (const std::vector<std::string>& row : rows) {
    const report expected = reccheck_report(row);
    for (const int threads : {7, 256}) {
      const report result = threads_report(threads, row);
      EXPECT_EQ(expected, result) << threads << " threads:" << describe(row);
      EXPECT_EQ(std::string::npos, result.err.find("reccheck-mpi")) << result.err;
      EXPECT_EQ(std::string::npos, result.err.find(" on host ")) << result.err;
    }
  }
}

// Where threads can't be started, the check runs on those that could, or
// on one, and gives reccheck's report all the same.
TEST(ReccheckThreads, GiveTheReportOfOneThreadOnTheThreadsThatStart) {
  temp_directory directory;
  const std::string f = directory.file("f");
  std::string damaged = good_file();
  damaged[700 * line + 2] = '#';
  write_file(f, damaged);
  for (const std::vector<std::string>& row : {std::vector<std::string>{f}, joined({f, "--"}, command)}) {
    const report expected = reccheck_report(row);
    for (const int started : {0, 1, 3}) {
      starts_left = started;
      EXPECT_EQ(expected, threads_report(8, row, start_some)) << started << " threads started:" << describe(row);
    }
  }
}
