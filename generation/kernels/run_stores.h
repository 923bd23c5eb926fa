// generation/kernels/run_stores.h: storing runs of columns, chosen once per run: letter runs, lengths as constants.
#ifndef RECGEN_GENERATION_KERNELS_RUN_STORES_H_
#define RECGEN_GENERATION_KERNELS_RUN_STORES_H_

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "generation/letter_table.h"

// Thirty-two copies of each letter, to store letter runs up to 32 bytes at
// a time.
constexpr int letter_row_bytes = 32;
alignas(letter_row_bytes) inline constexpr auto letter_rows = [] {
  std::array<std::array<char, letter_row_bytes>, letter_count> rows{};
  for (int letter = 0; letter < letter_count; ++letter)
    rows[static_cast<std::size_t>(letter)].fill(letter_table[letter]);
  return rows;
}();

// Calls each(store) with the way of storing a run of n bytes, 0 < n, from
// a row of letter_rows: store(dst, row). `each` holds the loop over the
// lines, so that the choice is made once per run of columns, not per line.
template <typename Each>
void with_letter_store(int n, Each each) {
  if (n > 2 * letter_row_bytes) {
    each([n](char* dst, const char* row) {
      for (int i = 0; i < n - letter_row_bytes; i += letter_row_bytes) std::memcpy(dst + i, row, letter_row_bytes);
      std::memcpy(dst + n - letter_row_bytes, row, letter_row_bytes);
    });
  } else if (n > letter_row_bytes) {
    each([n](char* dst, const char* row) {
      std::memcpy(dst, row, letter_row_bytes);
      std::memcpy(dst + n - letter_row_bytes, row, letter_row_bytes);
    });
  } else if (n >= 16) {
    each([n](char* dst, const char* row) {
      std::memcpy(dst, row, 16);
      std::memcpy(dst + n - 16, row, 16);
    });
  } else if (n >= 8) {
    each([n](char* dst, const char* row) {
      std::memcpy(dst, row, 8);
      std::memcpy(dst + n - 8, row, 8);
    });
  } else if (n >= 4) {
    each([n](char* dst, const char* row) {
      std::memcpy(dst, row, 4);
      std::memcpy(dst + n - 4, row, 4);
    });
  } else if (n >= 2) {
    each([n](char* dst, const char* row) {
      std::memcpy(dst, row, 2);
      dst[n - 1] = row[0];
    });
  } else {
    each([](char* dst, const char* row) { dst[0] = row[0]; });
  }
}

// Calls each(std::integral_constant<int, V>{}) with the V of `Values` that
// n equals, or with `Otherwise` where it equals none: a loop over the lines
// in `each` then has its lengths as constants.
template <int Otherwise, int... Values, typename Each>
void with_constant(int n, Each each) {
  const bool found = ((n == Values ? (each(std::integral_constant<int, Values>{}), true) : false) || ...);
  if (!found) each(std::integral_constant<int, Otherwise>{});
}

#endif  // RECGEN_GENERATION_KERNELS_RUN_STORES_H_
