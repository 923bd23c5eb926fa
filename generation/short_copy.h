// generation/short_copy.h: copying and storing the short runs of bytes that fields are made of.
#ifndef RECGEN_GENERATION_SHORT_COPY_H_
#define RECGEN_GENERATION_SHORT_COPY_H_

#include <bit>
#include <cstdint>
#include <cstring>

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

// Copies n bytes, 0 <= n, with few instructions for short runs; never
// touches a byte outside dst[0, n).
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

// The lowest bytes of `bytes` as a word that lies in memory lowest byte
// first, whatever the machine's byte order.
template <typename Word>
inline Word in_memory_order(std::uint64_t bytes) {
  const auto word = static_cast<Word>(bytes);
  if constexpr (std::endian::native == std::endian::little) return word;
  if constexpr (sizeof(Word) == 8) return __builtin_bswap64(word);
  if constexpr (sizeof(Word) == 4) return __builtin_bswap32(word);
  return __builtin_bswap16(word);
}

// Stores the N lowest bytes of `bytes`, lowest first. Requires: 0 < N <= 5,
// or N = 8.
template <int N>
inline void store_low_bytes(char* dst, std::uint64_t bytes) {
  if constexpr (N == 8) {
    const auto word = in_memory_order<std::uint64_t>(bytes);
    std::memcpy(dst, &word, 8);
  } else if constexpr (N >= 4) {
    const auto low = in_memory_order<std::uint32_t>(bytes);
    std::memcpy(dst, &low, 4);
    if constexpr (N == 5) dst[4] = static_cast<char>(bytes >> 32);
  } else {
    const auto low = in_memory_order<std::uint16_t>(bytes);
    if constexpr (N >= 2) std::memcpy(dst, &low, 2);
    if constexpr (N != 2) dst[N - 1] = static_cast<char>(bytes >> (8 * (N - 1)));
  }
}

// A number's five digits and three of its leading zeros before them,
// stored as one word: with_three_zeros of its five-digit text.
constexpr int zeros_and_digits = 8;

// Three '0' characters and then the five lowest bytes of `text`, lowest
// first in the word.
inline std::uint64_t with_three_zeros(std::uint64_t text) { return text << 24 | 0x303030; }

#endif  // RECGEN_GENERATION_SHORT_COPY_H_
