// generation/number_text.h: a record number kept as decimal text and stepped in place.
#ifndef RECGEN_GENERATION_NUMBER_TEXT_H_
#define RECGEN_GENERATION_NUMBER_TEXT_H_

#include <algorithm>
#include <cstdint>

// The number's digits stand right-aligned at the end of `text`, with only
// "0" before them, so that the number with leading zeros to any width up to
// 99 is a run of `text` that ends at its end.
struct number_text {
  static constexpr int size = 128;
  char text[size];
  int digits;  // count of significant digits, at least 1
};

// Requires: value >= 0.
void set_number_text(number_text* number, std::int64_t value);

// Adds one.
inline void step_number_text(number_text* number) {
  int i = number_text::size - 1;
  while (number->text[i] == '9') number->text[i--] = '0';
  ++number->text[i];
  number->digits = std::max(number->digits, number_text::size - i);
}

// The text of a number field `width` wide: the number with leading zeros to
// at least `width` digits, of which the field shows the first `width`.
inline const char* text_for_width(const number_text& number, int width) {
  return number.text + number_text::size - std::max(width, number.digits);
}

// Count of decimal digits of value (1 for 0). Requires: value >= 0.
int digit_count(std::int64_t value);

#endif  // RECGEN_GENERATION_NUMBER_TEXT_H_
