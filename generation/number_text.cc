// generation/number_text.cc: setting a number's text from an integer.
#include "generation/number_text.h"

#include <cstring>

// Writes digits backwards from the buffer's end, over zeros that serve as the leading ones.
void set_number_text(number_text* number, std::int64_t value) {
  std::memset(number->text, '0', sizeof number->text);
  int i = number_text::size;
  // Runs once even for 0, so digits is at least 1.
  do {
    number->text[--i] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  number->digits = number_text::size - i;
}

int digit_count(std::int64_t value) {
  int count = 1;
  // 1000 is divided three times, giving 4.
  for (; value >= 10; value /= 10) ++count;
  return count;
}
