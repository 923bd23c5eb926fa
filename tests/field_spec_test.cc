// tests/field_spec_test.cc: reading one field specification, and the ones refused.
#include "command_line/field_spec.h"

#include <gtest/gtest.h>

#include "command_line/field_list.h"
#include "system/system_io.h"
#include "tests/test_support.h"

// Runs tables of argument strings through parse_field_spec, each with a fresh list, so no row
// depends on an earlier one. Accepted rows must add one field with the expected offset and width;
// refused rows must yield status 2, the exact message and an empty list.
TEST(ParseFieldSpec, ReadsTheNumberAfterTheSeparatorAsStrtolDoes) {
  struct row {
    const char* argument;
    int offset;
    int width;
  };
  // Offsets count from 0 and a dash gives an inclusive end: "10-10" is offset 9, width 10 - 10 + 1
  // = 1. "2-1" comes to width 0 and is still accepted.
  const row rows[] = {
      {"1:", 0, 0},    {"1:-", 0, 0},    {"1:- 5", 0, 0},   {"1: 5", 0, 5},  {"1:\t+5", 0, 5},
      {"1:+0", 0, 0},  {"10-10", 9, 1},  {"2-1", 1, 0},     {"1:99", 0, 99}, {"002:0003", 1, 3},
      {"1:5:7", 0, 5}, {"100:0", 99, 0}, {"101:0", 100, 0}, {"1-99", 0, 99}, {"51:50", 50, 50},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.argument);
    field_list list;
    field_list_init(&list);
    run_failure failure;
    ASSERT_TRUE(parse_field_spec(r.argument, &list, 100, &failure));
    // Fatal, because the next lines dereference list.head.
    ASSERT_EQ(1u, list.count);
    EXPECT_EQ(r.offset, list.head->field->offset);
    EXPECT_EQ(r.width, list.head->field->width);
  }
}

TEST(ParseFieldSpec, RefusesMalformedAndOutOfRangeFields) {
  struct row {
    const char* argument;
    const char* message;
  };
  // With limit 101, "60:43" fails since 59 + 43 = 102, while "1:100" fails although it would end
  // at 100. 65537 would pass as 1 if cut to 16 bits.
  const row rows[] = {
      {"abc", "Invalid Field specification: abc\n"},
      {"3x5", "Invalid Field specification: 3x5\n"},
      {"200", "Invalid Field specification: 200\n"},
      {"", "Invalid Field specification: \n"},
      {"x:500", "Invalid Field specification: x:500\n"},
      {"99999999999999999999x1", "Invalid Field specification: 99999999999999999999x1\n"},
      {":5", "Field out of range: :5\n"},
      {"0:3", "Field out of range: 0:3\n"},
      {"5-3", "Field out of range: 5-3\n"},
      {"3-", "Field out of range: 3-\n"},
      {"1:-1", "Field out of range: 1:-1\n"},
      {"1:100", "Field out of range: 1:100\n"},
      {"103:0", "Field out of range: 103:0\n"},
      {"60:43", "Field out of range: 60:43\n"},
      {"1-101", "Field out of range: 1-101\n"},
      {"1:65537", "Field out of range: 1:65537\n"},
      {"65537:1", "Field out of range: 65537:1\n"},
      {"1:99999999999999999999", "Field out of range: 1:99999999999999999999\n"},
      {"99999999999999999999:1", "Field out of range: 99999999999999999999:1\n"},
      {"1:-99999999999999999999", "Field out of range: 1:-99999999999999999999\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.argument);
    field_list list;
    field_list_init(&list);
    run_failure failure;
    EXPECT_FALSE(parse_field_spec(r.argument, &list, 101, &failure));
    EXPECT_EQ(2, failure.status);
    EXPECT_EQ(r.message, standard_error_of([&] { write_failure(failure); }));
    // A refusal must leave nothing behind in the caller's list.
    EXPECT_EQ(0u, list.count);
  }
}
