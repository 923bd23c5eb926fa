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
