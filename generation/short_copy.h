// generation/short_copy.h: copying the short runs of bytes that fields are made of.
#ifndef RECGEN_GENERATION_SHORT_COPY_H_
#define RECGEN_GENERATION_SHORT_COPY_H_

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

#endif  // RECGEN_GENERATION_SHORT_COPY_H_
