// generation/decimal_number.cc: setting a decimal number from an integer.
#include "generation/decimal_number.h"

#include <cstring>

void set_decimal(decimal_number* number, std::int64_t value) {
  std::memset(number->text, '0', sizeof number->text);
  int i = decimal_number::size;
  // A do loop, so that 0 still writes one digit. Digits go in from the right: 305 writes '5', '0',
  // '3' and ends with digits at 3.
  do {
    number->text[--i] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  number->digits = decimal_number::size - i;
}

int digit_count(std::int64_t value) {
  int count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}
