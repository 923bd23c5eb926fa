// tests/manual_page_test.cc: the manual page names every message the tool can write.
#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

// The page's text with the escapes that the messages need undone.
std::string plain_text(std::string page) {
  const std::pair<std::string, std::string> escapes[] = {{"\\-", "-"}, {"\\(aq", "'"}, {"\\fB", ""}, {"\\fI", ""},
                                                         {"\\fR", ""}, {"\\fP", ""},   {"\\&", ""}};
  for (const auto& [escape, text] : escapes) {
    for (std::size_t at = page.find(escape); at != std::string::npos; at = page.find(escape, at)) {
      page.replace(at, escape.size(), text);
      at += text.size();
    }
  }
  return page;
}

}  // namespace

TEST(ManualPage, NamesEveryMessage) {
  const std::string page = plain_text(read_file(RECGEN_MANUAL).value_or(""));
  ASSERT_FALSE(page.empty()) << RECGEN_MANUAL;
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

#ifdef RECCHECK_MANUAL
TEST(ManualPage, RecchecksPageNamesEveryMessage) {
  const std::string page = plain_text(read_file(RECCHECK_MANUAL).value_or(""));
  ASSERT_FALSE(page.empty()) << RECCHECK_MANUAL;
  const char* messages[] = {
      "Usage: reccheck [-s] [-e] [-k start:width | -k start-end]... FILE... [-- RECGEN-ARGUMENT...]",
      "reccheck: invalid option: %s",
      "reccheck: -k needs a key",
      "reccheck: invalid key: %s (start:width or start-end, 0 to 99 wide)",
      "reccheck: no FILE to check",
      "reccheck: -e needs a recgen command line after --",
      "reccheck: -k needs -s",
      "reccheck: key %s reaches past the record of %d characters",
      "reccheck: Insufficient memory!",
      "a line of %d characters; the records have %d",
      "no CR LF after %d characters: the line is longer than a record",
      "the line ends in LF without CR",
      "the file ends within the line",
      "no line end within 32767 characters, the longest record",
      "out of order: its key sorts before the previous record's",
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
