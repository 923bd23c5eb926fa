// command_line/decimal_reading.h: reading decimal numbers of any length without overflow.
#ifndef RECGEN_COMMAND_LINE_DECIMAL_READING_H_
#define RECGEN_COMMAND_LINE_DECIMAL_READING_H_

#include <cstdint>

// Any value above this reads as saturated_value: far past every limit the
// command line checks, so a saturated number is always refused.
constexpr std::int64_t saturated_value = 1'000'000'000'000'000;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when every character of `text` is a decimal digit (also for "").
bool is_all_digits(const char* text);

// Value of the digits at the start of `text` (none give 0), capped at
// saturated_value. Sets *end, when given, to the first character after them.
std::int64_t read_leading_digits(const char* text, const char** end = nullptr);

// Reads a number as strtol does in the C locale: white space, at most one
// sign, then digits; no digits give 0. The magnitude is capped at saturated_value.
std::int64_t read_signed_number(const char* text);

#endif  // RECGEN_COMMAND_LINE_DECIMAL_READING_H_
