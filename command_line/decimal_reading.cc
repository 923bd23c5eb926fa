// command_line/decimal_reading.cc: overflow-free decimal reading.
#include "command_line/decimal_reading.h"

namespace {

// White space as isspace counts it in the C locale.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool is_all_digits(const char* text) {
  for (; *text != '\0'; ++text) {
    if (!is_digit(*text)) return false;
  }
  return true;
}

std::int64_t read_leading_digits(const char* text, const char** end) {
  std::int64_t value = 0;
  for (; is_digit(*text); ++text) {
    // The value is below 10^15 before it is multiplied, so the result stays under 10^16 and fits.
    // Digits past the cap are still consumed, which leaves *end after the last one.
    if (value < saturated_value) value = value * 10 + (*text - '0');
    if (value > saturated_value) value = saturated_value;
  }
  if (end != nullptr) *end = text;
  return value;
}

std::int64_t read_signed_number(const char* text) {
  while (is_c_space(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  // A second sign is no digit, so "+-5" gives 0.
  const std::int64_t magnitude = read_leading_digits(text);
  return negative ? -magnitude : magnitude;
}
