// tests/reccheck_parts_test.cc: reccheck --part on a run's parts; --combine on reports of partitions and parts.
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

// Each record takes 22 bytes in a file: the 20 characters of -l20 and the two of its line end
// \r\n. The byte offsets in the expected messages follow from it: record 601 starts at 600 * 22 =
// 13200.
constexpr std::size_t line_length = 22;

// 2000 records of 20 characters, in written order; random, so that sorting
// them moves them.
const std::vector<std::string> command = {"-l20", "1:5", "7:3", "12-15", "2000"};
// Writes 2000 records, as `command` does, so the record ranges of a part are the same for both.
const std::vector<std::string> random_command = {"-r", "-l20", "1:5", "7:3", "12-15", "2000"};

// Puts "--" between reccheck's own arguments and the recgen command line it checks against:
// with({"-s", "f"}, {"-l20", "1:5", "3"}) gives -s f -- -l20 1:5 3. `arguments` is a copy, so a
// caller can go on building its own list and pass it again.
std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& recgen) {
  arguments.push_back("--");
  arguments.insert(arguments.end(), recgen.begin(), recgen.end());
  return arguments;
}

// The static local is set on the first call and shared from then on, so run_reccheck and
// system_text speak of the same program: the one that is run is the one whose is_windows chooses
// the expected text.
const tested_tool& reccheck_under_test() {
  static const tested_tool reccheck = tool_from("RECCHECK_TEST_PROGRAM", RECCHECK_BINARY);
  return reccheck;
}

// Runs reccheck with the test's directory, so the tests name their files relative to it, and the
// messages they expect hold just those short names.
run_result run_reccheck(const temp_directory& directory, const std::vector<std::string>& arguments,
                        const run_options& options = {}) {
  return run_tool(reccheck_under_test(), directory.path, arguments, options);
}

// `posix_text` and a line end for a POSIX reccheck; for a Windows one,
// "...": any text of its system's.
std::string system_text(const std::string& posix_text) {
  return reccheck_under_test().is_windows ? "..." : posix_text + "\n";
}

// Runs recgen with -fwhole.dat and returns what it wrote. The file stays in the directory, and
// FiguresOfEachPartAddUpToTheWhole checks it there by name. A failed run is recorded by EXPECT, as
// ASSERT cannot be used in a function that returns a value; a file that cannot be read gives an
// empty string.
std::string written_file(const temp_directory& directory, const std::vector<std::string>& arguments) {
  std::vector<std::string> to_file = {"-fwhole.dat"};
  to_file.insert(to_file.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(0, run_recgen(directory.path, to_file).status);
  return read_file(directory.file("whole.dat")).value_or("");
}

// The figure `name` of a report, or "<none>".
std::string figure(const std::string& out, const std::string& name) {
  // The name has to start a line, or "records" would also be found inside "same records: yes". The
  // search for "\n" + name misses the first line of the report, which has no line end before it,
  // so that one is compared at position 0. The + 1 steps over the line end that was found.
  const std::size_t at = out.find("\n" + name + ": ") == std::string::npos
                             ? (out.compare(0, name.size() + 2, name + ": ") == 0 ? 0 : std::string::npos)
                             : out.find("\n" + name + ": ") + 1;
  if (at == std::string::npos) return "<none>";
  const std::size_t start = at + name.size() + 2;
  // On a last line without a line end, find gives npos; npos - start is then still larger than
  // what is left, and substr stops at the end of the text.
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
  // Integer division rounds both bounds down, and the end of part r is the start of part r + 1, so
  // the parts neither overlap nor leave a gap. Part 1 of 3 of 2000 records: first = 2000 / 3 =
  // 666, end = 4000 / 3 = 1333, which makes 667 records, numbered 667 to 1333 when counted from 1.
  const std::size_t count = file.size() / line_length;
  const std::size_t first = static_cast<std::size_t>(r) * count / static_cast<std::size_t>(n);
  const std::size_t end = (static_cast<std::size_t>(r) + 1) * count / static_cast<std::size_t>(n);
  return file.substr(first * line_length, (end - first) * line_length);
}

// Part r of n as the test checks it: recgen-mpi's own, where it is built
// (and the same bytes as the cut), else the cut.
std::string written_part([[maybe_unused]] const temp_directory& directory, const std::string& file, int r, int n,
                         [[maybe_unused]] const std::vector<std::string>& recgen) {
  // The cut is both the expected content and, without recgen-mpi, the result. With it, the bytes
  // recgen-mpi wrote are returned even if they differ from the cut, so the caller's checks run on
  // its real output.
  const std::string cut = part_of(file, r, n);
  std::string written = cut;
#ifdef RECGEN_MPI_BINARY
  // One run writes one part: --part r/n with -fwritten leaves it in written.r, which is read back
  // below under that name.
  std::vector<std::string> arguments = {"--part", std::to_string(r) + "/" + std::to_string(n), "-fwritten"};
  arguments.insert(arguments.end(), recgen.begin(), recgen.end());
  EXPECT_EQ(0, run_program(RECGEN_MPI_BINARY, directory.path, arguments).status);
  written = read_file(directory.file("written." + std::to_string(r))).value_or("");
  EXPECT_EQ(cut, written) << "part " << r << "/" << n;
#endif
  return written;
}

}  // namespace

// Checks that the checksum is a sum over records: the checksums of the parts, added by add_hex,
// must give that of the whole file, however the run is split and with one thread or three. A
// record lost at an edge between parts, or counted in two, would change the sum.
TEST(ReccheckParts, FiguresOfEachPartAddUpToTheWhole) {
  temp_directory directory;
  const std::string file = written_file(directory, random_command);
  const std::string whole = figure(run_reccheck(directory, with({"whole.dat"}, random_command)).out, "checksum");
  for (const int parts : {1, 3, 7}) {
    std::vector<std::string> written;
    written.reserve(static_cast<std::size_t>(parts));
    // recgen-mpi starts MPI in each run (half a second): its own parts for one split.
    for (int r = 0; r < parts; ++r) {
      written.push_back(parts == 3 ? written_part(directory, file, r, parts, random_command) : part_of(file, r, parts));
    }
    for (const char* threads : {"-j1", "-j3"}) {
      SCOPED_TRACE(std::to_string(parts) + " parts, " + threads);
      std::string sum(32, '0');
      std::int64_t records = 0;
      for (int r = 0; r < parts; ++r) {
        const std::string& part = written[static_cast<std::size_t>(r)];
        // The same file name is used for every part, so each write replaces the part before it,
        // and the check must run before the next turn of the loop.
        write_file(directory.file("part"), part);
        const std::string name = std::to_string(r) + "/" + std::to_string(parts);
        const run_result result = run_reccheck(directory, with({threads, "--part", name, "part"}, random_command));
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("", result.err);
        EXPECT_EQ("yes", figure(result.out, "same records"));
        // The bounds are worked out here again as in part_of, counted from 0; the report counts
        // from 1, hence first + 1. Part 1 of 7: first = 285, end = 571, so the report must say
        // "1/7, records 286 to 571 of 2000" and count 286 records.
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
  // Part 0 of 4 of 3 records is [0, 3 / 4) = [0, 0), so an empty file is the right content and
  // passes. Its range, written from first + 1 to end, reads "1 to 0".
  write_file(directory.file("empty"), "");
  const run_result empty = run_reccheck(directory, with({"--part", "0/4", "empty"}, small));
  EXPECT_EQ(0, empty.status) << empty.err;
  EXPECT_EQ("0/4, records 1 to 0 of 3", figure(empty.out, "part"));
  EXPECT_EQ("0", figure(empty.out, "records"));
}

// Damages part 1 of 3 in several ways and expects two positions in each message: the record within
// the part's file, and that record's number in the whole run. The part starts after 666 records,
// so record k of the file is record 666 + k of the command line: 601 becomes 1267.
TEST(ReccheckParts, NamesDamageByTheCommandLinesRecordNumbers) {
  temp_directory directory;
  const std::string file = written_file(directory, command);
  // Part 1 of 3: records 667 to 1333 of the command line.
  const std::string part = part_of(file, 1, 3);
  std::string changed = part;
  // Changes the fifth character of the 101st record. The expected message names that very byte,
  // 100 * 22 + 4 = 2204, and not the start of its line, and record 666 + 101 = 767.
  changed[100 * line_length + 4] = 'X';
  // `content` is checked as part 1/3 whatever it holds. `records` is the expected count of whole
  // records in the file, right or wrong ones, not the count the part should hold.
  struct damage_case {
    const char* name;
    std::string content;
    std::string err;
    std::string records;
  };
  // Where the file ends early or runs on, the byte given is where the fault shows: 667 * 22 =
  // 14674 is the start of the surplus record, and 300 * 22 + 7 = 6607 the end of a file cut within
  // its 301st line. That cut line is not counted, so the figure there is 300.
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
       "reccheck: part: record 301 (byte 6607), record 967 of the command line: the file ends within the line\n",
       "300"},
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
  // A part read from standard input is named so.
  write_file(directory.file("short"), part.substr(0, 600 * line_length));
  // Feeds the file to standard input, which "-" stands for among the arguments. The content is
  // that of the first case below, so the message differs from that one just in the name of the
  // input.
  run_options from_short;
  from_short.input_path = directory.file("short");
  EXPECT_EQ(
      "reccheck: standard input: record 601 (byte 13200), record 1267 of the command line: missing: the input ends "
      "after 600 records; part 1/3 holds 667\n",
      run_reccheck(directory, with({"--part", "1/3", "-"}, command), from_short).err);
  for (const damage_case& c : cases) {
    // With several threads the message must still name the first damage in the file, with the same
    // numbers as with one.
    for (const char* threads : {"-j1", "-j4"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + threads);
      write_file(directory.file("part"), c.content);
      const run_result result = run_reccheck(directory, with({threads, "--part", "1/3", "part"}, command));
      EXPECT_EQ(2, result.status);
      EXPECT_EQ(c.err, result.err);
      EXPECT_EQ(c.records, figure(result.out, "records"));
      EXPECT_EQ("no", figure(result.out, "same records"));
      // The range comes from --part and the command line, not from the content: it is the same for
      // the empty file and for all 2000 records.
      EXPECT_EQ("1/3, records 667 to 1333 of 2000", figure(result.out, "part"));
    }
  }
}

namespace {

// Compared as a prefix, so the rest of the usage text can change without touching these tests.
const std::string usage_start = "Usage: reccheck [-q] [-s] [-e] [-t] [-j N]";

}  // namespace

// Tells a refusal of the arguments, status 1 with a message, the usage and no report, from a
// failed check, which ends with status 2 and still writes its report. The file f is there, so a
// missing file cannot be the cause of a refusal.
TEST(ReccheckParts, RefusesWhatPartAndCombineCannotTake) {
  temp_directory directory;
  write_file(directory.file("f"), "");
  struct refusal {
    std::vector<std::string> arguments;
    std::string message;
  };
  // R/N takes plain digits with R < N: signs, trailing characters and a missing half are refused.
  // 2147483648 is one more than a signed 32-bit integer holds, and 99999999999999999999 is beyond
  // 64 bits, so both have to be refused by their size and not wrap round to some valid number.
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
      {{"--combine", "-s", "f"},
       "reccheck: --combine takes the settings of the reports: not with -s, -e, -k, -l or -j\n"},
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
    // The message must come first and the usage directly after it; the second comparison starts
    // where the message ends.
    EXPECT_EQ(c.message, result.err.substr(0, c.message.size()));
    EXPECT_EQ(usage_start, result.err.substr(c.message.size(), usage_start.size()));
    EXPECT_EQ("", result.out);
  }
  // Both forms of --part read alike.
  write_file(directory.file("p"), part_of(written_file(directory, command), 2, 4));
  // p holds records 1001 to 1500 of the run, so status 0 shows that the part was read as 2 of 4
  // and not merely accepted.
  EXPECT_EQ(0, run_reccheck(directory, with({"--part=2/4", "p"}, command)).status);
  // A leading zero is allowed: 02/4 is part 2, the same records as above.
  EXPECT_EQ(0, run_reccheck(directory, with({"--part", "02/4", "p"}, command)).status);
}

namespace {

// Cuts the file into lines that keep their line ends, so joined can put them together as a file
// again. Since all lines have the same length and the same end, sorting whole lines sorts the
// records. The file must consist of whole lines of line_length bytes.
std::vector<std::string> sorted_lines(const std::string& file) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < file.size(); at += line_length) lines.push_back(file.substr(at, line_length));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines [first, end), so that joined(lines, 0, 500) and joined(lines, 500, 1200) meet without
// a gap. `end` must not be beyond the number of lines.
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
  // `from` walks through `expected` and `at` through `err`. Each piece is searched from the end of
  // the one before, which keeps them in order. For "1999 records, checksum ...; the" the pieces
  // are "1999 records, checksum " and "; the", with any text between them.
  std::size_t from = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = expected.find("...", from);
    const std::string piece = expected.substr(from, end == std::string::npos ? std::string::npos : end - from);
    const std::size_t found = err.find(piece, at);
    // `from` is 0 for the first piece alone, as later ones start after a "..."; so that one must
    // be found at position 0. An empty piece, as after a "..." at the end, is found at once and
    // lets any text pass.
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
  // Runs both ways to a verdict on the same data: check each partition and combine the reports, or
  // check all files in one run. The first must agree with the case's expected values, and then
  // with the second, so a wrong expectation in a case cannot pass unnoticed.
  SCOPED_TRACE(c.name);
  std::vector<std::string> combine = {"--combine"};
  std::vector<std::string> stream = c.check;
  for (std::size_t i = 0; i < c.partitions.size(); ++i) {
    const std::string name = std::string(1, 'p').append(std::to_string(i));
    write_file(directory.file(name), c.partitions[i]);
    std::vector<std::string> check = c.check;
    // The partition's check gets no recgen command line, so -l20 states the record length; an
    // empty partition has no record to show it. The check of the whole stream below gets the
    // length from `recgen`.
    check.insert(check.end(), {"-l20", "-o", name + ".report", name});
    const run_result partition = run_reccheck(directory, check);
    // Statuses 0 and 2 both leave a report to combine; 1 means that the check was refused.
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

}  // namespace

TEST(ReccheckCombine, GivesTheVerdictOfTheWholeSortedStream) {
  temp_directory directory;
  const std::vector<std::string> lines = sorted_lines(written_file(directory, random_command));
  const std::string p0 = joined(lines, 0, 500);
  const std::string p1 = joined(lines, 500, 1200);
  const std::string p2 = joined(lines, 1200, 2000);
  // Takes the record at index 600 out of the middle of the second partition. Its first and last
  // keys stay as they were, so the order still holds, and only the count of 699 and the checksum
  // give the loss away.
  std::string lost = joined(lines, 500, 1200);
  lost.erase(100 * line_length, line_length);
  // Puts the last record of p1 once more at the start of p2. Equal neighbours are still in order,
  // so "sorted" stays yes. The key now lies on both sides of the edge, so the two reports are held
  // against the command line together: 700 + 801 = 1501 records where it writes 1500.
  const std::string doubled = lines[1199] + p2;
  // In "a partition out of order", p2.report is the report of the content of p1, since names
  // follow the stream. A damaged partition is measured against the records from its first key to
  // the first key of the next one, hence lines[500] and lines[1200]. substr(0, 20) takes the line
  // end off.
  const combine_case cases[] = {
      {"good", {p0, p1, p2}, {"-s"}, 0, "", {{"records", "2000"}, {"sorted", "yes"}, {"same records", "yes"}}},
      {"an empty partition", {p0, "", p1, p2}, {"-s"}, 0, "", {{"records", "2000"}, {"same records", "yes"}}},
      {"on a key", {p0, p1, p2}, {"-s", "-k", "1:5"}, 0, "", {{"key", "1:5"}, {"same records", "yes"}}},
      {"without -s", {p2, p0, p1}, {}, 0, "", {{"records", "2000"}, {"sorted", "<none>"}, {"same records", "yes"}}},
      {"without -s, a record lost",
       {p0, lost, p2},
       {},
       2,
       "reccheck: not the records of the command line: 1999 records, checksum ...; the command line writes 2000 "
       "records, checksum ...\n",
       {{"same records", "no"}}},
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

// Makes the reports of four parts of 500 records each, and two of damaged parts, then combines
// different choices of them. Reports of parts carry their place in the run, so their order among
// the arguments must not matter.
TEST(ReccheckCombine, TellsWhetherEveryPartIsThereOnce) {
  temp_directory directory;
  const std::string file = written_file(directory, command);
  for (int r = 0; r < 4; ++r) {
    const std::string name = std::string(1, 'r').append(std::to_string(r));
    std::string part = part_of(file, r, 4);
    // The last part without its last record: 499 records instead of 500.
    if (r == 3) write_file(directory.file("bad"), part.substr(0, part.size() - line_length));
    write_file(directory.file(name), part);
    EXPECT_EQ(0,
              run_reccheck(directory, with({"--part", std::to_string(r) + "/4", "-o", name + ".report", name}, command))
                  .status);
  }
  // A failed check ends with 2 but still writes its report; the cases below need it to see that
  // --combine passes the failure on.
  EXPECT_EQ(2, run_reccheck(directory, with({"--part", "3/4", "-o", "bad.report", "bad"}, command)).status);
  // A stray line after part 2's records: its report counts it in its bytes.
  write_file(directory.file("stray"), part_of(file, 2, 4) + "hello world\r\n");
  EXPECT_EQ(2, run_reccheck(directory, with({"--part", "2/4", "-o", "stray.report", "stray"}, command)).status);
  // `records` is the plain sum over the reports given, even if a part is missing or there twice: 3
  // * 500 = 1500 and 5 * 500 = 2500. The stray line is no record and does not count, so that case
  // stays at 2000.
  struct parts_case {
    const char* name;
    std::vector<std::string> reports;
    int status;
    std::string err;
    std::string records;
  };
  const parts_case cases[] = {
      {"every part", {"r0.report", "r1.report", "r2.report", "r3.report"}, 0, "", "2000"},
      {"in another order", {"r2.report", "r0.report", "r3.report", "r1.report"}, 0, "", "2000"},
      {"a part missing",
       {"r0.report", "r1.report", "r3.report"},
       2,
       "reccheck: part 2/4 (records 1001 to 1500): no report\n",
       "1500"},
      {"a part twice",
       {"r0.report", "r1.report", "r1.report", "r2.report", "r3.report"},
       2,
       "reccheck: r1.report: part 1/4 (records 501 to 1000) again, as in r1.report\n",
       "2500"},
      {"a part that failed its check",
       {"r0.report", "r1.report", "r2.report", "bad.report"},
       2,
       "reccheck: bad.report: part 3/4 (records 1501 to 2000): not the command line's records (see its check)\n",
       "1999"},
      {"a part with a bad line",
       {"r0.report", "r1.report", "stray.report", "r3.report"},
       2,
       "reccheck: stray.report: 1 bad line (see its check)\n"
       "reccheck: stray.report: part 2/4 (records 1001 to 1500): not the command line's records (see its check)\n",
       "2000"},
  };
  for (const parts_case& c : cases) {
    // The same messages and status are expected without the command line, because the reports
    // alone tell which part they are of and whether it passed. What changes is "same records",
    // which is absent when there is no command line to compare with.
    for (const bool given : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (given ? ", with the command line" : ""));
      std::vector<std::string> arguments = {"--combine"};
      arguments.insert(arguments.end(), c.reports.begin(), c.reports.end());
      const run_result result = run_reccheck(directory, given ? with(arguments, command) : arguments);
      EXPECT_EQ(c.status, result.status);
      EXPECT_EQ(c.err, result.err);
      EXPECT_EQ(c.records, figure(result.out, "records"));
      EXPECT_EQ(given ? (c.status == 0 ? "yes" : "no") : "<none>", figure(result.out, "same records"));
      // -q: the status alone; with -o the report in its file, which an
      // older and longer one leaves nothing of.
      arguments.insert(arguments.begin() + 1, "-q");
      const run_result quiet = run_reccheck(directory, given ? with(arguments, command) : arguments);
      EXPECT_EQ(c.status, quiet.status);
      EXPECT_EQ("", quiet.out + quiet.err);
      write_file(directory.file("combined"), std::string(4000, 'x'));
      // Goes in after --combine and -q, so the list now reads --combine -q -o combined and then
      // the reports. The changes to `arguments` build on each other; the steps cannot be reordered
      // without moving these positions.
      arguments.insert(arguments.begin() + 2, {"-o", "combined"});
      const run_result to_file = run_reccheck(directory, given ? with(arguments, command) : arguments);
      EXPECT_EQ(c.status, to_file.status);
      EXPECT_EQ("", to_file.out + to_file.err);
      // -q silences the output but not the file: it must hold the same report that the first run,
      // without -q, wrote to its standard output.
      EXPECT_EQ(result.out, read_file(directory.file("combined")).value_or(""));
    }
  }
}

// Of many parts without a report, the first ten are named, the rest counted.
TEST(ReccheckCombine, CountsManyMissingParts) {
  temp_directory directory;
  const std::string file = written_file(directory, command);
  // Part 5 of 100 is records 101 to 120, as each part holds 2000 / 100 = 20.
  write_file(directory.file("p"), part_of(file, 5, 100));
  ASSERT_EQ(0, run_reccheck(directory, with({"--part", "5/100", "-o", "r", "p"}, command)).status);
  const run_result result = run_reccheck(directory, {"--combine", "r"});
  EXPECT_EQ(2, result.status);
  std::string expected;
  // Part 5 has its report and is skipped, so the loop goes up to part 10 to name ten missing ones.
  // 99 parts are missing in all, which leaves 89 for the last line.
  for (int r = 0; r < 11; ++r) {
    if (r == 5) continue;
    expected += "reccheck: part " + std::to_string(r) + "/100 (records " + std::to_string(r * 20 + 1) + " to " +
                std::to_string(r * 20 + 20) + "): no report\n";
  }
  EXPECT_EQ(expected + "reccheck: 89 more parts of 100 have no report\n", result.err);
}

// Reports made with different settings, or of different runs, cannot be added up. Each such pair
// must be refused with status 1 and a message that names both reports and what differs between
// them.
TEST(ReccheckCombine, RefusesReportsThatDoNotFitTogether) {
  temp_directory directory;
  const std::string file = written_file(directory, random_command);
  // The first 100 records are just what part 0 of 20 holds, 2000 / 20 = 100. They are too few for
  // part 0 of 3, which holds 666.
  write_file(directory.file("a"), file.substr(0, 100 * line_length));
  write_file(directory.file("short"), std::string("ABCDEFGHIJ\r\n"));
  struct made {
    const char* report;
    std::vector<std::string> arguments;
  };
  const made reports[] = {
      {"sorted", {"-s", "-o", "sorted", "a"}},
      {"key5", {"-s", "-k1:5", "-o", "key5", "a"}},
      {"key10", {"-s", "-k", "1-10", "-o", "key10", "a"}},
      {"plain", {"-o", "plain", "a"}},
      {"ten", {"-s", "-o", "ten", "short"}},
      {"part", with({"--part", "0/20", "-o", "part", "a"}, random_command)},
      {"part3", with({"--part", "0/3", "-o", "part3", "a"}, random_command)},
  };
  // A check that fails, such as part3, is good enough here: its report is still written, and the
  // settings in it are what the cases below compare.
  for (const made& m : reports) EXPECT_NE(1, run_reccheck(directory, m.arguments).status) << m.report;
  struct misfit_case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // The message writes keys in one form, so the key given as 1-10 appears as 1:10. The last two
  // cases are about reading, not fitting: `a` holds records and is no report, and `missing` does
  // not exist, where the system's own text follows the name.
  const misfit_case cases[] = {
      {{"sorted", "plain"},
       "reccheck: sorted and plain do not fit together: a check of the order (-s) and a check without -s or --part\n"},
      {{"key5", "key10"}, "reccheck: key5 and key10 do not fit together: key 1:5 and key 1:10\n"},
      {{"sorted", "ten"}, "reccheck: sorted and ten do not fit together: records of 20 and 10 characters\n"},
      {{"part", "part3"},
       "reccheck: part and part3 do not fit together: parts of 20 and 3 of runs of 2000 and 2000 records\n"},
      {{"part", "sorted"},
       "reccheck: part and sorted do not fit together: a check of part 0/20 and a check of the order (-s)\n"},
      {with({"part"}, {"-l20", "1:5", "1000"}),
       "reccheck: part: a part of 2000 records; recgen's arguments write 1000\n"},
      {with({"ten"}, random_command), "reccheck: ten: records of 10 characters; recgen's arguments write 20\n"},
      {{"a"}, "reccheck: a: not a report of reccheck: no records: line\n"},
      {{"sorted", "missing"}, "reccheck: missing: " + system_text("No such file or directory")},
  };
  for (const misfit_case& c : cases) {
    SCOPED_TRACE(c.err);
    // Every case asks for the same output file, and none may create it: a file left behind by one
    // case would also fail those after it.
    std::vector<std::string> arguments = {"--combine", "-o", "combined"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const run_result result = run_reccheck(directory, arguments);
    EXPECT_EQ(1, result.status);
    expect_pieces(c.err, result.err);
    EXPECT_FALSE(read_file(directory.file("combined")).has_value());  // nothing made
  }
  // A report that -o would overwrite is refused as an input.
  const run_result itself = run_reccheck(directory, {"--combine", "-o", "sorted", "sorted"});
  EXPECT_EQ(1, itself.status);
  EXPECT_EQ("reccheck: -o sorted is one of the inputs\n", itself.err);
}

// Reports of records that hold bytes no record holds: the keys read back
// exactly, and combine into a report that holds them again.
TEST(ReccheckCombine, KeysOfAnyBytesReadBackExactly) {
  temp_directory directory;
  // A report written by hand, with figures that agree: two records of 2 characters and 2 for the
  // line end make 8 bytes, and key 1:2 spans the whole record. "new figure" is a line that
  // reccheck does not know and must pass over. The order of the lines also differs from one that
  // ends with the key's settings.
  const auto report = [](const std::string& first, const std::string& last) {
    return "records: 2\nrecord length: 2\nbytes: 8\nchecksum: 00000000000000000000000000000001\nsorted: yes\n"
           "duplicates: 0\nnew figure: ignored\norder: sorted\nkey: 1:2\nfirst key: " +
           first + "\nlast key: " + last + "\n";
  };
  write_file(directory.file("a"), report("\\x00\\xFF", "\\xFFZ"));
  // The plain space between the escapes is not part of the key, whose space byte is written \x20.
  // So this first key is the two bytes FF 20, and the message below writes it without the gap. It
  // sorts before the last key of a, FF 5A, as 20 < 5A.
  write_file(directory.file("b"), report("\\xFF \\x20", "\\x5C\\x7F"));
  const run_result result = run_reccheck(directory, {"--combine", "a", "b"});
  EXPECT_EQ(2, result.status);
  EXPECT_EQ("reccheck: b: its first key sorts before the last key of a (\\xFF\\x20 < \\xFFZ)\n", result.err);
  // The combined report takes its first key from the first report and its last key from the last
  // one, even when the order fails.
  EXPECT_EQ("\\x00\\xFF", figure(result.out, "first key"));
  EXPECT_EQ("\\x5C\\x7F", figure(result.out, "last key"));
  EXPECT_EQ("00000000000000000000000000000002", figure(result.out, "checksum"));
  EXPECT_EQ("no", figure(result.out, "sorted"));
  // What is not a key's text is refused.
  for (const char* bad : {"\\x0", "\\xfg", "ab", "\\y00"}) {
    // The four texts are an escape with one digit, one with a character that is no hex digit,
    // lowercase letters that are not escaped, and a backslash without x. "ab" has the right length
    // for the key, so it is refused for its characters alone.
    write_file(directory.file("c"), report(bad, "ZZ"));
    EXPECT_EQ("reccheck: c: not a report of reccheck: its first key: line cannot be read\n",
              run_reccheck(directory, {"--combine", "c"}).err)
        << bad;
  }
  // Figures that no check writes.
  write_file(directory.file("c"), "records: 3\nrecord length: 32768\nbytes: 98310\nchecksum: " + std::string(32, '0'));
  // The bytes do fit the records, 3 * (32768 + 2) = 98310, so it is the length alone that is
  // refused, one above the 32767 that the next report gets past.
  EXPECT_EQ("reccheck: c: not a report of reccheck: its record length: line cannot be read\n",
            run_reccheck(directory, {"--combine", "c"}).err);
  // 10^14 records with lines of 32769 bytes would make about 3.3 * 10^18 bytes, which still fits a
  // signed 64-bit integer; 0 bytes cannot be theirs.
  write_file(directory.file("c"),
             "records: 100000000000000\nrecord length: 32767\nbytes: 0\nchecksum: " + std::string(32, '0'));
  EXPECT_EQ("reccheck: c: not a report of reccheck: its bytes are not its records' lines\n",
            run_reccheck(directory, {"--combine", "c"}).err);
  // "A" is readable text but one byte long, where key 1:2 takes two.
  write_file(directory.file("c"), report("A", "ZZ"));
  EXPECT_EQ(
      "reccheck: c: not a report of reccheck: a sorted report with records needs first key: and last key: lines of "
      "its key\n",
      run_reccheck(directory, {"--combine", "c"}).err);
}

// Calls write_key_text and read_key_text directly, without running reccheck, and sends each of the
// 256 byte values through both. The record holds a zero byte, so its size is passed along and the
// result is compared by size, not as a C string.
TEST(ReccheckCombine, KeyTextHoldsEveryByte) {
  std::string record;
  for (int byte = 0; byte < 256; ++byte) record += static_cast<char>(byte);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(nullptr, file);
  // The stream writes to the descriptor under `file`, past the FILE's own buffer. The rewind below
  // is needed before reading, as both share one file position, which is at the end after the
  // writing.
  report_stream out{fileno(file)};
  // Two columns that together cover the record: bytes 0 to 99 and the 156 from 100 to 255. The
  // edge between them is where the text must hold a plain space, between \x63 and \x64.
  const field_spec keys[] = {{0, 100}, {100, 156}};
  write_key_text(&out, keys, 2, record.data(), record.size());
  ASSERT_EQ(0, out.error);
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  EXPECT_EQ("\\x00\\x01", text.substr(0, 8));
  // "-" and the digits stand as themselves, while their neighbours ",", ".", "/" and ":" are
  // escaped.
  EXPECT_NE(std::string::npos, text.find("\\x2C-\\x2E\\x2F0123456789\\x3A"));
  EXPECT_NE(std::string::npos, text.find("\\x63 \\x64"));  // the two columns
  heap_array<char> key;
  std::size_t size = 0;
  // Reading needs no column list: the space between the columns is dropped, and the 256 bytes come
  // back as one run.
  ASSERT_TRUE(read_key_text(text.c_str(), &key, &size));
  EXPECT_EQ(record, std::string(key.items, size));
}
