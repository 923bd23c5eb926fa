// tests/draw_text_test.cc: what a draw shows, against the plain model's texts, for every draw.
#include "generation/draw_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The plain model's text of a number field `width` wide (as in
// reference_records.cc): the draw with leading zeros to the width, cut to it.
std::string model_number_text(int draw, int width) {
  std::string text = std::to_string(draw);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text.substr(0, static_cast<std::size_t>(width));
}

}  // namespace

TEST(DrawText, EveryDrawShowsTheModelsLetterAndDigits) {
  for (int draw = 0; draw < draw_count; ++draw) {
    SCOPED_TRACE(draw);
    ASSERT_EQ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"[draw % 26], letter_table[letter_index_of(draw)]);
    ASSERT_EQ(static_cast<int>(std::to_string(draw).size()), digit_count_of(draw));
    const auto digits = five_digits_of(draw);
    ASSERT_EQ(model_number_text(draw, 5), std::string(digits.begin(), digits.end()));
    for (int width = 1; width <= 12; ++width) {
      const std::string expected = model_number_text(draw, width);
      for (int position = 0; position < width; ++position) {
        ASSERT_EQ(expected[static_cast<std::size_t>(position)], number_char_of(draw, width, position))
            << "width " << width << ", position " << position;
      }
      if (width <= draw_digits) {
        ASSERT_EQ(std::stoi(expected), leading_digits_of(draw, width)) << "width " << width;
      }
    }
  }
}

TEST(DrawText, EachDivisorIsExactOverEveryDraw) {
  // Also checked as the header compiles; here a failure names the draw.
  for (const draw_divisor d : {divide_by_10, divide_by_26, divide_by_100, divide_by_1000, divide_by_10000}) {
    for (int draw = 0; draw < draw_count; ++draw)
      ASSERT_EQ(draw / d.divisor, divided(draw, d)) << d.divisor << " " << draw;
  }
  for (int k = 1; k < draw_digits; ++k) {
    int power = 1;
    for (int i = 0; i < k; ++i) power *= 10;
    EXPECT_EQ(power, divide_by_powers[k].divisor);
  }
}
