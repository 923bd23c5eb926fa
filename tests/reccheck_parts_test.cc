// tests/reccheck_parts_test.cc: reccheck --part on the parts of a run, and --combine on the reports of partitions and parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "checking/report_summary.h"
#include "tests/test_support.h"

namespace {

constexpr std::size_t line_length = 22;

// 2000 records of 20 characters, in written order; random, so that sorting
// them moves them.
const std::vector<std::string> command = {"-l20", "1:5", "7:3", "12-15", "2000"};
const std::vector<std::string> random_command = {"-r", "-l20", "1:5", "7:3", "12-15", "2000"};

std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& recgen) {
  arguments.push_back("--");
  arguments.insert(arguments.end(), recgen.begin(), recgen.end());
  return arguments;
}

const tested_tool& reccheck_under_test() {
  static const tested_tool reccheck = tool_from("RECCHECK_TEST_PROGRAM", RECCHECK_BINARY);
  return reccheck;
}

run_result run_reccheck(const temp_directory& directory, const std::vector<std::string>& arguments) {
  return run_tool(reccheck_under_test(), directory.path, arguments);
}

std::string written_file(const temp_directory& directory, const std::vector<std::string>& arguments) {
  std::vector<std::string> to_file = {"-fwhole.dat"};
  to_file.insert(to_file.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(0, run_recgen(directory.path, to_file).status);
  return read_file(directory.file("whole.dat")).value_or("");
}

// The figure `name` of a report, or "<none>".
std::string figure(const std::string& out, const std::string& name) {
  const std::size_t at = out.find("\n" + name + ": ") == std::string::npos
                             ? (out.compare(0, name.size() + 2, name + ": ") == 0 ? 0 : std::string::npos)
                             : out.find("\n" + name + ": ") + 1;
  if (at == std::string::npos) return "<none>";
  const std::size_t start = at + name.size() + 2;
  return out.substr(start, out.find('\n', start) - start);
}

// The sum of two checksums as reccheck writes them, in 32 hex digits.
std::string add_hex(const std::string& a, const std::string& b) {
  std::string sum(32, '0');
  int carry = 0;
  for (int i = 31; i >= 0; --i) {
    const std::size_t at = static_cast<std::size_t>(i);
    const int digit = std::stoi(a.substr(at, 1), nullptr, 16) + std::stoi(b.substr(at, 1), nullptr, 16) + carry;
    sum[at] = "0123456789abcdef"[digit % 16];
    carry = digit / 16;
  }
  return sum;
}

// Part r of n of `file`'s records, as recgen-mpi --part r/n writes it:
// records [r * C / n, (r + 1) * C / n).
std::string part_of(const std::string& file, int r, int n) {
  const std::size_t count = file.size() / line_length;
  const std::size_t first = static_cast<std::size_t>(r) * count / static_cast<std::size_t>(n);
  const std::size_t end = (static_cast<std::size_t>(r) + 1) * count / static_cast<std::size_t>(n);
  return file.substr(first * line_length, (end - first) * line_length);
}

TEST(ReccheckParts, FiguresOfEachPartAddUpToTheWhole) {
  temp_directory directory;
  const std::string file = written_file(directory, random_command);
  const std::string whole = figure(run_reccheck(directory, with({"whole.dat"}, random_command)).out, "checksum");
  for (const int parts : {1, 3, 7}) {
    for (const char* threads : {"-j1", "-j3"}) {
      SCOPED_TRACE(std::to_string(parts) + " parts, " + threads);
      std::string sum(32, '0');
      std::int64_t records = 0;
      for (int r = 0; r < parts; ++r) {
        const std::string part = part_of(file, r, parts);
        write_file(directory.file("part"), part);
        const std::string name = std::to_string(r) + "/" + std::to_string(parts);
        const run_result result = run_reccheck(directory, with({threads, "--part", name, "part"}, random_command));
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("", result.err);
        EXPECT_EQ("yes", figure(result.out, "same records"));
        const std::int64_t first = r * 2000 / parts;
        const std::int64_t end = (r + 1) * 2000 / parts;
        EXPECT_EQ(name + ", records " + std::to_string(first + 1) + " to " + std::to_string(end) + " of 2000",
                  figure(result.out, "part"));
        EXPECT_EQ(std::to_string(end - first), figure(result.out, "records"));
        EXPECT_EQ(std::to_string(part.size()), figure(result.out, "bytes"));
        sum = add_hex(sum, figure(result.out, "checksum"));
        records += end - first;
      }
      EXPECT_EQ(whole, sum);
      EXPECT_EQ(2000, records);
    }
  }
  // Parts of a run too small for every part to hold a record.
  const std::vector<std::string> small = {"-l20", "1:5", "3"};
  write_file(directory.file("empty"), "");
  const run_result empty = run_reccheck(directory, with({"--part", "0/4", "empty"}, small));
  EXPECT_EQ(0, empty.status) << empty.err;
  EXPECT_EQ("0/4, records 1 to 0 of 3", figure(empty.out, "part"));
  EXPECT_EQ("0", figure(empty.out, "records"));
}

TEST(ReccheckParts, NamesDamageByTheCommandLinesRecordNumbers) {
  temp_directory directory;
  const std::string file = written_file(directory, command);
  // Part 1 of 3: records 667 to 1333 of the command line.
  const std::string part = part_of(file, 1, 3);
  std::string changed = part;
  changed[100 * line_length + 4] = 'X';
  struct damage_case {
    const char* name;
    std::string content;
    std::string err;
    std::string records;
  };
  const damage_case cases[] = {
      {"short by whole records", part.substr(0, 600 * line_length),
       "reccheck: part: record 601 (byte 13200), record 1267 of the command line: missing: the input ends after 600 "
       "records; part 1/3 holds 667\n",
       "600"},
      {"one record too many", part + part.substr(0, line_length),
       "reccheck: part: record 668 (byte 14674), record 1334 of the command line: one record too many: part 1/3 "
       "holds 667\n",
       "668"},
      {"cut within a line", part.substr(0, 300 * line_length + 7),
       "reccheck: part: record 301 (byte 6607), record 967 of the command line: the file ends within the line\n", "300"},
      {"a byte changed", changed,
       "reccheck: part: record 101 (byte 2204), record 767 of the command line: not what the command line writes "
       "there\n",
       "667"},
      {"the part before", part_of(file, 0, 3),
       "reccheck: part: record 1 (byte 0), record 667 of the command line: not what the command line writes there\n",
       "666"},
      {"the whole file", file,
       "reccheck: part: record 1 (byte 0), record 667 of the command line: not what the command line writes there\n",
       "2000"},
      {"empty", "",
       "reccheck: part: record 1 (byte 0), record 667 of the command line: missing: the input ends after 0 records; "
       "part 1/3 holds 667\n",
       "0"},
  };
  for (const damage_case& c : cases) {
    for (const char* threads : {"-j1", "-j4"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + threads);
      write_file(directory.file("part"), c.content);
      const run_result result = run_reccheck(directory, with({threads, "--part", "1/3", "part"}, command));
      EXPECT_EQ(2, result.status);
      EXPECT_EQ(c.err, result.err);
      EXPECT_EQ(c.records, figure(result.out, "records"));
      EXPECT_EQ("no", figure(result.out, "same records"));
      EXPECT_EQ("1/3, records 667 to 1333 of 2000", figure(result.out, "part"));
    }
  }
}

const std::string usage_start = "Usage: reccheck [-s] [-e] [-j N]";

TEST(ReccheckParts, RefusesWhatPartAndCombineCannotTake) {
  temp_directory directory;
  write_file(directory.file("f"), "");
  struct refusal {
    std::vector<std::string> arguments;
    std::string message;
  };
  const refusal cases[] = {
      {with({"--part", "4/4", "f"}, command), "reccheck: invalid part: 4/4 (give R/N, 0 <= R < N, e.g. 3/8)\n"},
      {with({"--part", "0/0", "f"}, command), "reccheck: invalid part: 0/0 (give R/N, 0 <= R < N, e.g. 3/8)\n"},
      {with({"--part", "-1/4", "f"}, command), "reccheck: invalid part: -1/4 (give R/N, 0 <= R < N, e.g. 3/8)\n"},
      {with({"--part", "1/4x", "f"}, command), "reccheck: invalid part: 1/4x (give R/N, 0 <= R < N, e.g. 3/8)\n"},
      {with({"--part", "1", "f"}, command), "reccheck: invalid part: 1 (give R/N, 0 <= R < N, e.g. 3/8)\n"},
      {with({"--part", "/4", "f"}, command), "reccheck: invalid part: /4 (give R/N, 0 <= R < N, e.g. 3/8)\n"},
      {with({"--part", "1/2147483648", "f"}, command),
       "reccheck: invalid part: 1/2147483648 (give R/N, 0 <= R < N, e.g. 3/8)\n"},
      {with({"--part", "99999999999999999999/4", "f"}, command),
       "reccheck: invalid part: 99999999999999999999/4 (give R/N, 0 <= R < N, e.g. 3/8)\n"},
      {with({"--part=+1/4", "f"}, command), "reccheck: invalid part: +1/4 (give R/N, 0 <= R < N, e.g. 3/8)\n"},
      {{"f", "--part"}, "reccheck: --part needs R/N\n"},
      {{"--part", "1/4", "f"}, "reccheck: --part needs a recgen command line after --\n"},
      {with({"--part", "1/4", "f", "f"}, command), "reccheck: --part checks one FILE, the part\n"},
      {with({"-s", "--part", "1/4", "f"}, command),
       "reccheck: --part checks the records in the order written, as -e: not with -s\n"},
      {{"--combine", "--part", "1/4", "f"}, "reccheck: --part checks a part; --combine, reports\n"},
      {{"--combine", "-s", "f"}, "reccheck: --combine takes the settings of the reports: not with -s, -e, -k, -l or -j\n"},
      {{"--combine", "-l20", "f"},
       "reccheck: --combine takes the settings of the reports: not with -s, -e, -k, -l or -j\n"},
      {{"--combine"}, "reccheck: no REPORT to combine\n"},
      {{"--parts", "f"}, "reccheck: invalid option: --parts\n"},
  };
  for (const refusal& c : cases) {
    std::string trace;
    for (const std::string& argument : c.arguments) trace += argument + " ";
    SCOPED_TRACE(trace);
    const run_result result = run_reccheck(directory, c.arguments);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(c.message, result.err.substr(0, c.message.size()));
    EXPECT_EQ(usage_start, result.err.substr(c.message.size(), usage_start.size()));
    EXPECT_EQ("", result.out);
  }
  // Both forms of --part read alike.
  write_file(directory.file("p"), part_of(written_file(directory, command), 2, 4));
  EXPECT_EQ(0, run_reccheck(directory, with({"--part=2/4", "p"}, command)).status);
  EXPECT_EQ(0, run_reccheck(directory, with({"--part", "02/4", "p"}, command)).status);
}

std::vector<std::string> sorted_lines(const std::string& file) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < file.size(); at += line_length) lines.push_back(file.substr(at, line_length));
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t first, std::size_t end) {
  std::string text;
  for (std::size_t i = first; i < end; ++i) text += lines[i];
  return text;
}

// `err` is `expected` exactly, or where that holds "...", holds its
// pieces between them in order, the first at the start.
void expect_pieces(const std::string& expected, const std::string& err) {
  if (expected.find("...") == std::string::npos) {
    EXPECT_EQ(expected, err);
    return;
  }
  std::size_t from = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = expected.find("...", from);
    const std::string piece = expected.substr(from, end == std::string::npos ? std::string::npos : end - from);
    const std::size_t found = err.find(piece, at);
    EXPECT_TRUE(found != std::string::npos && (from > 0 || found == 0)) << piece << " in " << err;
    if (found == std::string::npos || end == std::string::npos) return;
    at = found + piece.size();
    from = end + 3;
  }
}

struct combine_case {
  const char* name;
  std::vector<std::string> partitions;  // in stream order
  std::vector<std::string> check;       // the arguments of each partition's check, before its name
  int status;
  std::string err;  // exactly
  std::map<std::string, std::string> figures;
};

// Checks each partition into its report, combines the reports with the
// command line, and compares with the check of all partitions as one
// stream.
void expect_combined(const temp_directory& directory, const combine_case& c, const std::vector<std::string>& recgen) {
  SCOPED_TRACE(c.name);
  std::vector<std::string> combine = {"--combine"};
  std::vector<std::string> stream = c.check;
  for (std::size_t i = 0; i < c.partitions.size(); ++i) {
    const std::string name = std::string(1, 'p').append(std::to_string(i));
    write_file(directory.file(name), c.partitions[i]);
    std::vector<std::string> check = c.check;
    check.insert(check.end(), {"-l20", "-o", name + ".report", name});
    const run_result partition = run_reccheck(directory, check);
    EXPECT_NE(1, partition.status) << partition.err;
    combine.push_back(name + ".report");
    stream.push_back(name);
  }
  const run_result combined = run_reccheck(directory, with(combine, recgen));
  EXPECT_EQ(c.status, combined.status);
  expect_pieces(c.err, combined.err);
  for (const auto& [name, value] : c.figures) EXPECT_EQ(value, figure(combined.out, name)) << name;
  // The verdict of the check of the whole stream.
  const run_result whole = run_reccheck(directory, with(stream, recgen));
  EXPECT_EQ(whole.status, combined.status);
  for (const char* name : {"records", "record length", "bytes", "checksum", "sorted", "duplicates", "same records"}) {
    EXPECT_EQ(figure(whole.out, name), figure(combined.out, name)) << name;
  }
}

TEST(ReccheckCombine, GivesTheVerdictOfTheWholeSortedStream) {
  temp_directory directory;
  const std::vector<std::string> lines = sorted_lines(written_file(directory, random_command));
  const std::string p0 = joined(lines, 0, 500);
  const std::string p1 = joined(lines, 500, 1200);
  const std::string p2 = joined(lines, 1200, 2000);
  std::string lost = joined(lines, 500, 1200);
  lost.erase(100 * line_length, line_length);
  const std::string doubled = lines[1199] + p2;
  const combine_case cases[] = {
      {"good", {p0, p1, p2}, {"-s"}, 0, "", {{"records", "2000"}, {"sorted", "yes"}, {"same records", "yes"}}},
      {"an empty partition", {p0, "", p1, p2}, {"-s"}, 0, "", {{"records", "2000"}, {"same records", "yes"}}},
      {"a partition out of order",
       {p0, p2, p1},
       {"-s"},
       2,
       "reccheck: p2.report: its first key sorts before the last key of p1.report (" + lines[500].substr(0, 20) +
           " < " + lines[1999].substr(0, 20) + ")\n",
       {{"sorted", "no"}, {"same records", "yes"}}},
      {"a record lost",
       {p0, lost, p2},
       {"-s"},
       2,
       "reccheck: not the records of the command line: 1999 records, checksum ...; the command line writes 2000 "
       "records, checksum ...\nreccheck: p1.report holds 699 records, checksum ...; the command line writes 700 "
       "records, checksum ... from key " +
           lines[500].substr(0, 20) + " to key " + lines[1200].substr(0, 20) + "\n",
       {{"records", "1999"}, {"sorted", "yes"}, {"same records", "no"}}},
      {"a record doubled across an edge",
       {p0, p1, doubled},
       {"-s"},
       2,
       "reccheck: not the records of the command line: 2001 records, ...\nreccheck: p1.report and p2.report hold 1501 "
       "records, checksum ...; the command line writes 1500 records, checksum ... from key " +
           lines[500].substr(0, 20) + " on\n",
       {{"records", "2001"}, {"sorted", "yes"}, {"same records", "no"}}},
  };
  for (const combine_case& c : cases) expect_combined(directory, c, random_command);
}

}  // namespace
