// tests/decimal_reading_test.cc: reading numbers of any length without overflow.
#include "command_line/decimal_reading.h"

#include <gtest/gtest.h>

TEST(ReadLeadingDigits, StopsAtTheFirstNonDigitAndSaturates) {
  struct row {
    const char* text;
    std::int64_t value;
    int digits;
  };
  // The digit count covers the whole run, leading zeros included, and says nothing about size: 5
  // is written here with 23 digits, while a saturated value needs only 20.
  const row rows[] = {
      {"", 0, 0},
      {"x", 0, 0},
      {"0", 0, 1},
      {"00000000000000000000005", 5, 23},
      {"2147483647", 2147483647, 10},
      {"25x", 25, 2},
      {"99999999999999999999", saturated_value, 20},
      {"999999999999999999999999999999999999999999", saturated_value, 42},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const char* end = nullptr;
    EXPECT_EQ(r.value, read_leading_digits(r.text, &end));
    EXPECT_EQ(r.digits, end - r.text);
  }
}

TEST(ReadSignedNumber, ReadsAsStrtolDoesInTheCLocale) {
  struct row {
    const char* text;
    std::int64_t value;
  };
  // At most one sign counts, and a digit must follow it at once; otherwise the result is 0. The
  // "\xa0" literal is split because the escape would otherwise take the 5 as a further hex digit.
  const row rows[] = {
      {"5", 5},
      {" \t\n\v\f\r7", 7},
      {"+3", 3},
      {"-3", -3},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"--5", 0},
      {"12junk", 12},
      {"\xa0"
       "5",
       0},  // not white space in the C locale
      {"-99999999999999999999", -saturated_value},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(r.value, read_signed_number(r.text));
  }
}

TEST(IsAllDigits, AcceptsTheEmptyText) {
  // No character fails in an empty text, so a caller that needs a number must check for emptiness
  // itself.
  EXPECT_TRUE(is_all_digits(""));
  EXPECT_TRUE(is_all_digits("0123456789"));
  EXPECT_FALSE(is_all_digits("12a"));
  EXPECT_FALSE(is_all_digits(" 1"));
}
