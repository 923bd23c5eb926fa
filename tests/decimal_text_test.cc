// tests/decimal_text_test.cc: reading numbers of any length without overflow.
#include "command_line/decimal_text.h"

#include <gtest/gtest.h>

#include "generation/decimal_number.h"

TEST(ReadLeadingDigits, StopsAtTheFirstNonDigitAndSaturates) {
  struct row {
    const char* text;
    std::int64_t value;
    int digits;
  };
  // Saturation caps the value but does not stop the scan: the last row must still pass all 42
  // digits.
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
    // With no leading digit the end stays at the start of the text, giving 0.
    EXPECT_EQ(r.digits, end - r.text);
  }
}

TEST(ReadSignedNumber, ReadsAsStrtolDoesInTheCLocale) {
  struct row {
    const char* text;
    std::int64_t value;
  };
  // White space may stand before the sign but not after it, and saturation works the same way
  // below zero.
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
  EXPECT_TRUE(is_all_digits(""));
  EXPECT_TRUE(is_all_digits("0123456789"));
  EXPECT_FALSE(is_all_digits("12a"));
  EXPECT_FALSE(is_all_digits(" 1"));
}

TEST(DecimalNumber, StepsThroughCarriesLikeTheIntegers) {
  decimal_number number;
  // Fifteen values from each start cross a carry or a limit: 98 to 112 gains a third digit,
  // 999999998 gains a tenth, and 2147483640 runs past the largest 32-bit signed integer.
  const std::int64_t starts[] = {0, 8, 98, 999, 999999998, 2147483640};
  for (const std::int64_t start : starts) {
    set_decimal(&number, start);
    for (std::int64_t value = start; value < start + 15; ++value) {
      const std::string expected = std::to_string(value);
      ASSERT_EQ(static_cast<int>(expected.size()), number.digits) << value;
      // Width 0 asks for the bare number; its length comes from `digits`, so no terminator is
      // relied on.
      ASSERT_EQ(expected, std::string(text_for_width(number, 0), number.digits));
      ASSERT_EQ(std::string(20 - expected.size(), '0') + expected, std::string(text_for_width(number, 20), 20));
      // Stepping comes after the checks, so the first pass tests what set_decimal laid.
      step_decimal(&number);
    }
  }
}
