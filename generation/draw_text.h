// generation/draw_text.h: what a draw shows, the one definition that every kernel and table follows.
#ifndef RECGEN_GENERATION_DRAW_TEXT_H_
#define RECGEN_GENERATION_DRAW_TEXT_H_

#include <array>
#include <cstdint>

#include "generation/letter_table.h"

constexpr int draw_count = 32768;  // draws are 0 to 32767
constexpr int draw_digits = 5;     // so they have at most five digits

// A letter field shows letter_table[draw mod 26] in every column.
constexpr int letter_index_of(int draw) { return draw % letter_count; }

// Count of decimal digits of the draw (1 for 0).
constexpr int digit_count_of(int draw) {
  int count = 1;
  for (; draw >= 10; draw /= 10) ++count;
  return count;
}

// The draw's five digits with leading zeros, first digit first.
constexpr std::array<char, draw_digits> five_digits_of(int draw) {
  std::array<char, draw_digits> digits{};
  for (int place = draw_digits - 1; place >= 0; --place, draw /= 10)
    digits[static_cast<std::size_t>(place)] = static_cast<char>('0' + draw % 10);
  return digits;
}

// The character at `position` of a number field `width` wide: the draw with
// leading zeros to at least `width` digits, of which the field shows the
// first `width`, so that a draw with more digits than the width keeps its
// leading digits. Requires: 0 <= position < width.
// number_char_from takes the draw's five_digits_of and digit_count_of.
constexpr char number_char_from(const std::array<char, draw_digits>& digits, int digit_count, int width, int position) {
  const int shown = width > digit_count ? width : digit_count;
  const int digit = position - (shown - draw_digits);  // index into the five digits
  return digit < 0 ? '0' : digits[static_cast<std::size_t>(digit)];
}

constexpr char number_char_of(int draw, int width, int position) {
  return number_char_from(five_digits_of(draw), digit_count_of(draw), width, position);
}

// The value a number field `kept` wide shows: the draw itself when it has
// at most `kept` digits, else its `kept` leading digits.
constexpr int leading_digits_of(int draw, int kept) {
  while (digit_count_of(draw) > kept) draw /= 10;
  return draw;
}

// x / divisor for every x of 0 to 32767, as a multiply-high of 16-bit lanes
// and a shift: (x * multiplier) >> (16 + shift). Vector code divides so.
struct draw_divisor {
  int divisor;
  std::uint16_t multiplier;
  int shift;
};

constexpr draw_divisor divide_by_10 = {10, 52429, 3};
constexpr draw_divisor divide_by_26 = {26, 40330, 4};
constexpr draw_divisor divide_by_100 = {100, 41944, 6};
constexpr draw_divisor divide_by_1000 = {1000, 33555, 9};
constexpr draw_divisor divide_by_10000 = {10000, 53688, 13};

// divide_by_powers[k]: by 10^k, for k of 1 to 4 (entry 0 is unused).
constexpr draw_divisor divide_by_powers[draw_digits] = {
    {1, 0, 0}, divide_by_10, divide_by_100, divide_by_1000, divide_by_10000};

constexpr int divided(int x, draw_divisor d) {
  return static_cast<int>((static_cast<std::uint32_t>(x) * d.multiplier) >> (16 + d.shift));
}

// True when `d` divides every draw exactly.
constexpr bool is_exact_over_draws(draw_divisor d) {
  for (int x = 0; x < draw_count; ++x) {
    if (divided(x, d) != x / d.divisor) return false;
  }
  return true;
}

static_assert(is_exact_over_draws(divide_by_10));
static_assert(is_exact_over_draws(divide_by_26));
static_assert(is_exact_over_draws(divide_by_100));
static_assert(is_exact_over_draws(divide_by_1000));
static_assert(is_exact_over_draws(divide_by_10000));

#endif  // RECGEN_GENERATION_DRAW_TEXT_H_
