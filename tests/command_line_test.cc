// tests/command_line_test.cc: the settings that argument lists give, and the ones refused.
#include "command_line/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line/field_list.h"
#include "system/system_io.h"
#include "tests/command_line_errors.h"
#include "tests/test_support.h"

namespace {

// Puts the program name in front, as a real argument list has it, so the callers give only what
// follows it. The list is taken by value, so the insertion leaves a row's own arguments as they
// were for later use. A refusal fails the test with the reader's message but still returns the
// settings.
run_settings parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "recgen");
  run_settings settings;
  run_failure failure;
  EXPECT_TRUE(read_command_line(static_cast<int>(arguments.size()), arguments.data(), &settings, &failure))
      << failure.message;
  return settings;
}

// Copies the linked list, head to tail, into a vector that a test can index.
std::vector<field_spec> fields_of(const run_settings& settings) {
  std::vector<field_spec> fields;
  for (const field_node* node = settings.fields.head; node != nullptr; node = node->next)
    fields.push_back(*node->field);
  return fields;
}

// The brackets keep an empty argument visible in a trace: "" and "5" give " [] [5]".
std::string describe(const std::vector<const char*>& arguments) {
  std::string text;
  for (const char* argument : arguments) text += std::string(" [") + argument + "]";
  return text;
}

}  // namespace

TEST(ParseCommandLine, ReadsOptionsCountAndFields) {
  struct row {
    std::vector<const char*> arguments;
    int record_length;
    bool random_mode;
    std::string output_path;
    int count;
  };
  // Where an option comes twice the last one holds, so -l7 then -l9 gives 9. Lengths are read as
  // decimal up to the first other character: -l012 and -l12abc both give 12. A "0" or an empty
  // argument before the count is passed over, while the table of refused lists has both refused
  // after it.
  const row rows[] = {
      {{"3"}, 10, false, "test.dat", 3},
      {{"-L15", "5"}, 15, false, "test.dat", 5},
      {{"-l012", "1"}, 12, false, "test.dat", 1},
      {{"-l12abc", "1"}, 12, false, "test.dat", 1},
      {{"-l32767"}, 32767, false, "test.dat", 0},
      {{"-r"}, 10, true, "test.dat", 0},
      {{"-rx", "-R"}, 10, true, "test.dat", 0},
      {{"0", "5"}, 10, false, "test.dat", 5},
      {{"", "5"}, 10, false, "test.dat", 5},
      {{"5", "-l7", "-l9"}, 9, false, "test.dat", 5},
      {{"-fa.dat", "-Fb.dat", "1"}, 10, false, "b.dat", 1},
      {{"-f"}, 10, false, "", 0},
      {{"2147483647"}, 10, false, "test.dat", 2147483647},
      {{"00000000000000000000005"}, 10, false, "test.dat", 5},
      {{"3", "-fa.dat", "-l12", "-r"}, 12, true, "a.dat", 3},
      {{"-r", "-l12", "-fa.dat", "3"}, 12, true, "a.dat", 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(describe(r.arguments));
    const run_settings settings = parse(r.arguments);
    EXPECT_EQ(r.record_length, settings.record_length);
    EXPECT_EQ(r.random_mode, settings.random_mode);
    EXPECT_EQ(r.output_path, settings.output_path);
    EXPECT_EQ(r.count, settings.record_count);
    EXPECT_EQ(0u, settings.fields.count);
  }
}

TEST(ParseCommandLine, KeepsFieldsInArgumentOrder) {
  const run_settings settings = parse({"1:5", "100", "7:3", "3-7", "-l20", "7-7", "12:4", "4:0", "3:5junk"});
  // Offsets count from 0 and arguments from 1. With a colon the second number is the width, so 7:3
  // gives {6, 3}; with a dash it is the last column, included, so 3-7 gives {2, 5}. The count,
  // 100, leaves no entry.
  const std::vector<std::pair<int, int>> expected = {{0, 5}, {6, 3}, {2, 5}, {6, 1}, {11, 4}, {3, 0}, {2, 5}};
  const std::vector<field_spec> fields = fields_of(settings);
  // Stops the test here on a mismatch, because the loop below indexes both vectors by one size.
  ASSERT_EQ(expected.size(), fields.size());
  EXPECT_EQ(expected.size(), settings.fields.count);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    EXPECT_EQ(expected[k].first, fields[k].offset) << k;
    EXPECT_EQ(expected[k].second, fields[k].width) << k;
  }
  ASSERT_NE(nullptr, settings.fields.tail);
  EXPECT_EQ(nullptr, settings.fields.tail->next);
  EXPECT_EQ(2, settings.fields.tail->field->offset);  // the last one given: 3:5junk
  EXPECT_EQ(100, settings.record_count);
}

TEST(ReadCommandLine, StopsAtTheFirstBadArgumentWithItsMessage) {
  for (const command_line_error& row : command_line_errors()) {
    std::vector<const char*> argv = {"recgen"};
    for (const std::string& argument : row.arguments) argv.push_back(argument.c_str());
    SCOPED_TRACE(describe(std::vector<const char*>(argv.begin() + 1, argv.end())));
    run_settings settings;
    run_failure failure;
    EXPECT_FALSE(read_command_line(static_cast<int>(argv.size()), argv.data(), &settings, &failure));
    EXPECT_EQ(row.status, failure.status);
    EXPECT_EQ(row.message, standard_error_of([&] { write_failure(failure); }));
    // The list is the caller's to release even after a refused read.
    field_list_release(&settings.fields);
  }
}

TEST(ParseCommandLine, ChecksFieldsAgainstTheFinalRecordLength) {
  // The field needs 15 characters, more than the default 10 or the first -l5 allows; it fits only
  // the last length, 20.
  const run_settings settings = parse({"1:15", "-l5", "-l20", "1"});
  ASSERT_EQ(1u, settings.fields.count);
  EXPECT_EQ(15, settings.fields.head->field->width);
}
