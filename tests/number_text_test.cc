// tests/number_text_test.cc: the record number kept as text.
#include "generation/number_text.h"

#include <gtest/gtest.h>

#include <string>

// Sets the text once for each start and then only steps it, comparing digit count, bare digits and
// zero-padded form with std::to_string before every step.
TEST(NumberText, StepsThroughCarriesLikeTheIntegers) {
  number_text number;
  // Fifteen values from each start include a carry: 98 gains a digit at 100, and 2147483640 runs
  // to 2147483654, past the signed 32-bit maximum.
  const std::int64_t starts[] = {0, 8, 98, 999, 999999998, 2147483640};
  for (const std::int64_t start : starts) {
    set_number_text(&number, start);
    for (std::int64_t value = start; value < start + 15; ++value) {
      const std::string expected = std::to_string(value);
      ASSERT_EQ(static_cast<int>(expected.size()), number.digits) << value;
      ASSERT_EQ(expected, std::string(text_for_width(number, 0), number.digits));
      ASSERT_EQ(std::string(20 - expected.size(), '0') + expected, std::string(text_for_width(number, 20), 20));
      step_number_text(&number);
    }
  }
}
