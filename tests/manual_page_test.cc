// tests/manual_page_test.cc: the manual pages name every message the tools can write, and the
// examples and common mistakes of recgen(1) give what they show.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// The page's text with the escapes that the messages need undone.
std::string plain_text(std::string page) {
  // Each pair is an escape as it stands in the page's source and the text a reader would see for
  // it. The font changes become nothing, so a message set partly in bold or italics is one
  // unbroken string again and can be found by a plain search.
  const std::pair<std::string, std::string> escapes[] = {{"\\-", "-"}, {"\\(aq", "'"}, {"\\fB", ""}, {"\\fI", ""},
                                                         {"\\fR", ""}, {"\\fP", ""},   {"\\&", ""}};
  for (const auto& [escape, text] : escapes) {
    // One escape is undone over the whole page before the next is looked for. For example
    // "\fB\-l\fR" first becomes "\fB-l\fR", then "-l\fR", and at last "-l".
    for (std::size_t at = page.find(escape); at != std::string::npos; at = page.find(escape, at)) {
      page.replace(at, escape.size(), text);
      // The search goes on after the inserted text, so a replacement is not searched again. Where
      // the text is empty, `at` stays put, and an equal escape that directly followed the removed
      // one is still found.
      at += text.size();
    }
  }
  return page;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  // Empty lines are kept, since example_blocks splits at them. A newline at the very end of the
  // text adds no empty line after it.
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  // Words are split at white space alone, and quotes have no meaning here as they would in a
  // shell. A command shown in the page can therefore be run this way only if none of its arguments
  // holds a space or needs quoting.
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The lines of the page from `heading` up to the next line that starts with `end`.
std::vector<std::string> part(const std::vector<std::string>& page, const std::string& heading,
                              const std::string& end) {
  std::vector<std::string> lines;
  bool inside = false;
  // The order of the three tests matters. The heading is looked at last, so it isn't part of the
  // result, and it can't end its own part although ".SH EXAMPLES" itself starts with the `end`
  // ".S". If no line equals the heading, the result is empty.
  for (const std::string& line : page) {
    if (inside && line.starts_with(end)) break;
    if (inside) lines.push_back(line);
    if (line == heading) inside = true;
  }
  return lines;
}

// The lines between each ".EX" and ".EE", split further at empty lines.
std::vector<std::vector<std::string>> example_blocks(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> blocks;
  bool inside = false;
  for (const std::string& line : lines) {
    // Both markers are dropped from the result. ".EX" opens a new block, and what follows ".EE" is
    // ignored up to the next ".EX".
    if (line == ".EX" || line == ".EE") {
      inside = line == ".EX";
      if (inside) blocks.emplace_back();
    } else if (inside && line.empty()) {
      // An empty line starts a new block at once, so two empty lines in a row, or one just before
      // ".EE", leave a block without lines. ExamplesGiveTheLinesShown rejects such a block.
      blocks.emplace_back();
    } else if (inside) {
      // There is a block to add to, because `inside` becomes true only together with the first
      // emplace_back.
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

std::string joined_lines(const std::vector<std::string>& lines, std::size_t from) {
  std::string text;
  // The last line gets its newline too, as standard error ends with one. A `from` at or past the
  // end gives an empty string.
  for (std::size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

// A page that can't be read gives no lines here instead of an error. The tests that use this
// notice it by the number of examples or mistakes they find.
std::vector<std::string> manual_page_lines() { return lines_of(plain_text(read_file(RECGEN_MANUAL).value_or(""))); }

}  // namespace

TEST(ManualPage, NamesEveryMessage) {
  const std::string page = plain_text(read_file(RECGEN_MANUAL).value_or(""));
  // An unreadable page stops the test here with its path, instead of failing once for each message
  // below.
  ASSERT_FALSE(page.empty()) << RECGEN_MANUAL;
  // The messages are kept by hand, so a new or reworded one must be changed here as well as in the
  // page. The page has to show "%s" literally, and each message on a single line, since this test
  // doesn't join lines.
  const char* messages[] = {
      "USAGE: recgen [-r] [-f file_name] count",
      "Invalid option: %s",
      "The '-l' option requires a length.",
      "Invalid length: %s",
      "Invalid count: %s",
      "Insufficient memory for field entry.",
      "Insufficient memory!",
      "I can't create output file: %s: ",
      "Invalid Field specification: %s",
      "Field out of range: %s",
  };
  for (const char* message : messages) EXPECT_NE(std::string::npos, page.find(message)) << message;
}

// The page's text with each message that it shows over several lines (the
// later ones indented by four spaces) on one line again.
std::string joined_messages(const std::string& page) {
  std::string joined;
  for (std::size_t at = 0; at < page.size(); ++at) {
    // A newline and its four spaces are five characters that become one space: four are skipped
    // here and the fifth by the loop's own step. Thus "a\n    b" becomes "a b". Near the end of
    // the page the comparison sees fewer than five characters and simply doesn't match.
    if (page.compare(at, 5, "\n    ") == 0) {
      joined += ' ';
      at += 4;
    } else {
      // A newline without that indentation is kept, so separate messages don't run together.
      joined += page[at];
    }
  }
  return joined;
}

// An 80-column terminal shows every line of the page whole: the lines that
// groff does not fill (examples, messages) are at most that wide too.
TEST(ManualPage, FitsAnEightyColumnTerminal) {
  std::vector<std::string> pages = {RECGEN_MANUAL};
#ifdef RECCHECK_MANUAL
  // The other pages are looked at only where the build defines their paths.
  pages.emplace_back(RECCHECK_MANUAL);
#endif
#ifdef RECGEN_MPI_MANUAL
  pages.emplace_back(RECGEN_MPI_MANUAL);
#endif
#ifdef RECCHECK_MPI_MANUAL
  pages.emplace_back(RECCHECK_MPI_MANUAL);
#endif
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    temp_directory directory;
    // The shell gives status 3 when groff isn't there, to tell that apart from a page groff fails
    // on. The options after -P go to groff's terminal driver and turn off overstriking and colour
    // sequences, so that a line's bytes are its columns.
    const run_result shown = run_program(
        "/bin/sh", directory.path,
        {"-c", "command -v groff >/dev/null || exit 3; groff -man -Tascii -rLL=80n -P-cbou '" + page + "'"});
    // The skip leaves the whole test, not just this page, which is right because groff would be
    // absent for the others as well.
    if (shown.status == 3) GTEST_SKIP() << "groff is not installed";
    ASSERT_EQ(0, shown.status) << shown.err;
    const std::vector<std::string> lines = lines_of(shown.out);
    // Without this, output that is empty or cut short would pass, as it has no line that is too
    // wide.
    EXPECT_GT(lines.size(), 50u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  }
}

#ifdef RECCHECK_MANUAL
TEST(ManualPage, RecchecksPageNamesEveryMessage) {
  // The escapes go first, then the lines are joined, so a long message that the page wraps with an
  // indent of four spaces is found as one string.
  const std::string page = joined_messages(plain_text(read_file(RECCHECK_MANUAL).value_or("")));
  ASSERT_FALSE(page.empty()) << RECCHECK_MANUAL;
  // Placeholders such as REPORT, KEY, N and %d must stand in the page just as they do here.
  // Several entries are only a piece of a message, and a space at the end of an entry is part of
  // what must be found. Neighbouring literals without a comma between them form one entry.
  const char* messages[] = {
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one message, split to fit the line
      "Usage: reccheck [-q] [-s] [-e] [-t] [-j N] [-l LENGTH] [-k start:width | -k start-end]... [-o REPORT] [--part "
      "R/N] "
      "FILE... [-- RECGEN-ARGUMENT...]",
      "reccheck --combine [-q] [-o REPORT] REPORT... [-- RECGEN-ARGUMENT...]",
      "reccheck: --part needs R/N",
      "reccheck: invalid part: %s (give R/N, 0 <= R < N, e.g. 3/8)",
      "reccheck: --part needs a recgen command line after --",
      "reccheck: --part checks one FILE, the part",
      "reccheck: --part checks the records in the order written, as -e: not with -s",
      "reccheck: --part checks a part; --combine, reports",
      "reccheck: --combine takes the settings of the reports: not with -s, -e, -k, -l or -j",
      "reccheck: no REPORT to combine",
      "record %d of the command line: not what the command line writes there",
      "one record too many: part %d/%d holds %d",
      "missing: the input ends after %d records; part %d/%d holds %d",
      "reccheck: REPORT: a bad line: its figures cover only the records before it (see its check)",
      "reccheck: REPORT: %d bad lines (see its check)",
      "reccheck: REPORT: not sorted (see its check)",
      "reccheck: REPORT: its first key sorts before the last key of REPORT (KEY < KEY)",
      "reccheck: REPORT holds %d records, checksum %s; the command line writes %d records, checksum %s from key KEY to "
      "key KEY",
      "reccheck: part %d/%d (records %d to %d): no report",
      "reccheck: %d more parts of %d have no report",
      "reccheck: REPORT: part %d/%d (records %d to %d) again, as in REPORT",
      "reccheck: REPORT: part %d/%d (records %d to %d): not the command line's records (see its check)",
      "reccheck: REPORT: not a report of reccheck: no records: line",
      "reccheck: REPORT: not a report of reccheck: its %s: line cannot be read",
      "reccheck: REPORT: not a report of reccheck: its bytes are not its records' lines",
      "reccheck: REPORT: not a report of reccheck: a sorted report with records needs first key: and last key: lines "
      "of its key",
      "reccheck: REPORT and REPORT do not fit together: records of %d and %d characters",
      "reccheck: REPORT and REPORT do not fit together: a check of the order (-s) and a check without -s or --part",
      "reccheck: REPORT and REPORT do not fit together: parts of %d and %d of runs of %d and %d records",
      "reccheck: REPORT and REPORT do not fit together: REPORT's records are not those of its part",
      "reccheck: REPORT: records of %d characters; recgen's arguments write %d",
      "reccheck: REPORT: a part of %d records; recgen's arguments write %d",
      "reccheck: invalid option: %s",
      "reccheck: -k needs a key",
      "reccheck: invalid key: %s (start:width or start-end, 0 to 99 wide)",
      "reccheck: no FILE to check",
      "reccheck: -e needs a recgen command line after --",
      "reccheck: -k needs -s",
      "reccheck: -l needs a length",
      "reccheck: invalid length: %s (1 to 32767)",
      "reccheck: -j needs a thread count",
      "reccheck: invalid thread count: %s (1 to 256)",
      "reccheck: -l %s is not the record length of recgen's arguments",
      "reccheck: key %s reaches past the record of %d characters",
      "reccheck: Insufficient memory!",
      "reccheck: standard output: ",
      "reccheck: -o needs a file",
      "reccheck: recgen's arguments go after --: reccheck FILE... -- RECGEN-ARGUMENT...",
      "reccheck: -o %s is one of the inputs",
      "reccheck: REPORT: <the system's reason>",
      "reccheck: REPORT: the file could not be closed",
      "reccheck: recgen's arguments after --: Invalid option: -x",
      "a line of %d characters; the records have %d",
      "no CR LF after %d characters: the line is longer than a record",
      "the line ends in LF without CR",
      "the file ends within the line",
      "no line end within 32767 characters, the longest record",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one message, split to fit the line
      "out of order: its key sorts before the previous record's (KEY < KEY); the record before, record N (byte O), may "
      "be the damaged one",
      "character 0x%02X (%c) in column %d: a record holds only -, 0 to 9 and A to Z",
      "reccheck: FILE: record N (byte O): not written by the command line: TEXT",
      "reccheck: FILE: record N (byte O): written %d times in the input, %d times by the command line (first as its "
      "record %d): TEXT",
      "reccheck: missing: record %d of the command line: TEXT",
      "reccheck: missing: record %d of the command line, the first of %d with its text, which the input holds %d "
      "times: TEXT",
      "reccheck: %d lines of the input that the command line does not write (or writes fewer times), %d records of "
      "the command line missing",
      "reccheck: the records can be named when the input is given as regular files, not as standard input, a pipe or a "
      "device",
      "reccheck: missing: record %d of the command line belongs in FILE between records %d and %d (byte %d)",
      "reccheck: missing: record %d of the command line belongs in FILE before record 1 (byte 0)",
      "reccheck: missing: record %d of the command line belongs in FILE after record %d, the last (byte %d)",
      "complete: no: the figures cover the records before the bad line",
      "bad lines: ",
      "NUL bytes from byte %d to byte %d: a hole, as a writer that stopped leaves",
      "reccheck: %d more bad lines, not named",
      "reccheck: the same records in another order",
      "reccheck: besides the bad lines, the input holds the command line's records",
      "reccheck: records %d to %d of the command line missing (%d records)",
      "records): the input ends after record %d",
      "reccheck: fewer than 1 in 100 of the input's lines are records of the command line: is it the command line "
      "that wrote the input?",
      "reccheck: the input's first %d lines are the first records of the command line with -r added:",
      "reccheck: the first line ends in LF alone, as a copy made in text mode leaves it: -t checks such a copy",
      "not what the command line writes there",
      "one record too many: the command line writes %d",
      "missing: the input ends after %d records; the command line writes %d",
      "reccheck: not the records of the command line: %d records, checksum %s;",
      "the command line writes %d records, checksum %s",
      "128-bit sum of hashes",
  };
  for (const char* message : messages) EXPECT_NE(std::string::npos, page.find(message)) << message;
}
#endif

// Each "$ recgen ... && cat FILE" shows the lines of FILE; any other shows standard error.
TEST(ManualPage, ExamplesGiveTheLinesShown) {
  const auto blocks = example_blocks(part(manual_page_lines(), ".SH EXAMPLES", ".S"));
  // A renamed heading or changed markers would leave no blocks and nothing to check, so a least
  // number of examples is required.
  ASSERT_GE(blocks.size(), 5u);
  for (const std::vector<std::string>& block : blocks) {
    ASSERT_FALSE(block.empty());
    SCOPED_TRACE(block[0]);
    ASSERT_TRUE(block[0].starts_with("$ recgen ")) << "an example starts with the command";
    // This drops the "$ " of the prompt.
    std::string command = block[0].substr(2);
    std::string file_name;
    // " && cat " is eight characters long. From "recgen 3 && cat test.dat", `at` is 8, the file
    // name starts at 16 and the command is cut to "recgen 3". No shell runs the line; the test
    // reads the file itself.
    if (const std::size_t at = command.find(" && cat "); at != std::string::npos) {
      file_name = command.substr(at + 8);
      command.resize(at);
    }
    std::vector<std::string> arguments = words_of(command);
    // run_recgen takes only the arguments, so the program's name is removed.
    arguments.erase(arguments.begin());
    // Each example gets a directory of its own, so a file left by one can't satisfy another.
    temp_directory directory;
    const run_result result = run_recgen(directory.path, arguments);
    if (file_name.empty()) {
      EXPECT_NE(0, result.status);
      // An example without "cat" must be one that fails, and the lines below its command must be
      // the whole of standard error.
      EXPECT_EQ(joined_lines(block, 1), result.err);
    } else {
      EXPECT_EQ(0, result.status);
      EXPECT_EQ(crlf_lines({block.begin() + 1, block.end()}), read_file(directory.file(file_name)).value_or("<none>"));
    }
  }
}

// Each common mistake names its command, its status, and the message shown, or none for a run
// that succeeds with an empty test.dat.
TEST(ManualPage, CommonMistakesDoWhatThePageSays) {
  const std::vector<std::string> lines = part(manual_page_lines(), ".SS Common mistakes", ".S");
  int mistakes = 0;
  // The loop starts at 1 because each step looks at the line before. Nothing is lost, as an
  // entry's first line comes after its ".TP".
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t open = lines[i].find("\"recgen ");
    // Only a line directly below ".TP" that quotes a recgen command opens an entry.
    if (lines[i - 1] != ".TP" || open == std::string::npos) continue;
    ++mistakes;
    // The command is what stands between the quotes. For a line that starts with "recgen -l" in
    // quotes, `open` is 0 and the closing quote is at 10, which gives the nine characters from 1
    // on.
    const std::string command = lines[i].substr(open + 1, lines[i].find('"', open + 1) - open - 1);
    SCOPED_TRACE(command);
    // The entry reaches to the next ".TP" or to the end of the part, so a status or message of the
    // following mistake isn't taken for this one's.
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end] != ".TP") ++end;
    const std::vector<std::string> entry(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(end));
    const auto blocks = example_blocks(entry);
    // An entry that names no status is one where the run succeeds.
    int status = 0;
    for (const std::string& line : entry) {
      // "with status " has twelve characters, and the one after it is read as a single digit:
      // "with status 1" gives 1. The phrase must stand on one line of the page to be seen.
      if (const std::size_t at = line.find("with status "); at != std::string::npos) status = line[at + 12] - '0';
    }
    std::vector<std::string> arguments = words_of(command);
    arguments.erase(arguments.begin());
    temp_directory directory;
    const run_result result = run_recgen(directory.path, arguments);
    EXPECT_EQ(status, result.status);
    EXPECT_EQ(blocks.empty() ? "" : joined_lines(blocks[0], 0), result.err);
    if (status == 0) {
      EXPECT_EQ("", read_file(directory.file("test.dat")).value_or("<none>"));
    }
  }
  // The exact count catches entries that the search above passes over after a change of the page's
  // layout. It has to change when a mistake is added to the page or removed.
  EXPECT_EQ(5, mistakes);
}
