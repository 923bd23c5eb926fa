// generation/fill_fields.h: laying out one record, plain or fielded, sequential or random.
#ifndef RECGEN_GENERATION_FILL_FIELDS_H_
#define RECGEN_GENERATION_FILL_FIELDS_H_

#include <cstdint>
#include <algorithm>
#include <cstring>

#include "generation/decimal_number.h"
#include "generation/record_layout.h"

inline constexpr char letter_table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int letter_count = 26;

// Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that
// may overlap.
template <typename Word>
inline void copy_two_words(char* dst, const char* src, int n) {
  Word head;
  Word tail;
  std::memcpy(&head, src, sizeof head);
  std::memcpy(&tail, src + n - sizeof tail, sizeof tail);
  std::memcpy(dst, &head, sizeof head);
  std::memcpy(dst + n - sizeof tail, &tail, sizeof tail);
}

// Copies n bytes, 0 <= n, with few instructions for the short runs that
// fields are made of; never touches a byte outside dst[0, n).
inline void copy_short(char* dst, const char* src, int n) {
  if (n >= 16) {
    std::memcpy(dst, src, static_cast<std::size_t>(n));
  } else if (n >= 8) {
    copy_two_words<std::uint64_t>(dst, src, n);
  } else if (n >= 4) {
    copy_two_words<std::uint32_t>(dst, src, n);
  } else if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

// Lays the nine-digit record number (leading digits of a longer one) at the
// front of `record`, cut to `length` characters; the rest keeps its fill.
inline void build_plain_record(char* record, int length, const decimal_number& number) {
  copy_short(record, text_for_width(number, plain_number_width), std::min(length, plain_number_width));
}

// Lays every field of a fielded layout into `record` for record
// `record_number`, whose text is `number`: letter fields the letter of the
// record number, number fields the number.
void fill_fields(char* record, const record_layout& layout, std::int64_t record_number, const decimal_number& number);

#endif  // RECGEN_GENERATION_FILL_FIELDS_H_
