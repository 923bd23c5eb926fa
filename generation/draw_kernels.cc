// generation/draw_kernels.cc: filling runs of narrow random fields side by side, with a vector path where the
// processor has one.
#include "generation/draw_kernels.h"

#include <cstring>

#include "generation/letter_table.h"
#include "generation/random_source.h"

// The vector path is built for x86-64 only and chosen at run time, so that
// one binary runs on every x86-64 processor; elsewhere only the portable
// path exists.
#if defined(__x86_64__)
#include <immintrin.h>
// Both branches define the macro, so the #if tests below read 1 or 0.
#define RECGEN_HAS_AVX2_PATH 1
#else
#define RECGEN_HAS_AVX2_PATH 0
#endif

namespace {

// Fills one line's groups, all Length columns per lane. Each lane's draw is computed straight from
// the line's start state, not from the lane before it, so lanes can be filled in any order and
// overlapping ones write the same bytes twice.
template <int Length>
void fill_groups_portable(const row_group* groups, std::size_t group_count, const row_group_texts& texts, char* line,
                          std::uint32_t state) {
  // A table entry is four bytes, but only its first Length bytes in memory are copied, so a store
  // never reaches past its lane.
  const std::uint32_t* numbers = Length == 1 ? texts.one_wide : texts.two_wide;
  for (std::size_t g = 0; g < group_count; ++g) {
    const row_group& group = groups[g];
    char* dst = line + group.record_offset;
    for (int j = 0; j < row_group_size; ++j, dst += Length) {
      // Unsigned arithmetic wraps modulo 2^32; the vector path keeps the low 32 bits likewise,
      // which the equality of the kernels' bytes depends on.
      const int draw = draw_of(group.multipliers[j] * state + group.increments[j]);
      if (group.is_letters[j] != 0) {
        const char letter = letter_table[texts.letters[draw]];
        for (int i = 0; i < Length; ++i) dst[i] = letter;
      } else {
        std::memcpy(dst, &numbers[draw], Length);
      }
    }
  }
}

// Works down one run of columns: multiplier and increment stay fixed while the state changes with
// each line, the reverse of fill_groups_portable. dst must already point at the run in the first
// line.
template <int Length>
void fill_column_portable(const column_run& run, const row_group_texts& texts, char* dst, int line_length,
                          std::int64_t count, const std::uint32_t* states) {
  if (run.is_letters) {
    for (std::int64_t r = 0; r < count; ++r, dst += line_length) {
      const char letter = letter_table[texts.letters[draw_of(run.multiplier * states[r] + run.increment)]];
      for (int i = 0; i < Length; ++i) dst[i] = letter;
    }
  } else {
    const std::uint32_t* numbers = Length == 1 ? texts.one_wide : texts.two_wide;
    for (std::int64_t r = 0; r < count; ++r, dst += line_length) {
      std::memcpy(dst, &numbers[draw_of(run.multiplier * states[r] + run.increment)], Length);
    }
  }
}

void fill_row_groups_portable(const row_group* groups, std::size_t group_count, const row_group_texts& texts,
                              char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  for (std::int64_t r = 0; r < count; ++r) {
    char* line = lines + r * line_length;
    // Groups of one length stand together: the plan lists them so.
    std::size_t g = 0;
    // Each round hands over one stretch of equal lengths. Lengths 1, 1, 2 give a call for two
    // groups one wide, then a call for one group two wide.
    while (g < group_count) {
      std::size_t end = g;
      while (end < group_count && groups[end].length == groups[g].length) ++end;
      if (groups[g].length == 1) {
        fill_groups_portable<1>(groups + g, end - g, texts, line, states[r]);
      } else {
        fill_groups_portable<2>(groups + g, end - g, texts, line, states[r]);
      }
      g = end;
    }
  }
}

#if RECGEN_HAS_AVX2_PATH
// x / d for 16-bit lanes below 32768, as a multiply-high and a shift.
#define RECGEN_DIVIDE(x, multiplier, shift) \
  _mm256_srli_epi16(_mm256_mulhi_epu16((x), _mm256_set1_epi16(static_cast<short>(multiplier))), (shift))

// Sixteen draws in 16-bit lanes, in lane order, from states of eight lanes
// each taken through multipliers and increments of eight lanes each.
__attribute__((target("avx2"))) inline __m256i draws_of(__m256i low_state, __m256i high_state, __m256i low_multiplier,
                                                        __m256i high_multiplier, __m256i low_increment,
                                                        __m256i high_increment) {
  const __m256i draw_mask = _mm256_set1_epi32(0x7FFF);
  __m256i low = _mm256_add_epi32(_mm256_mullo_epi32(low_multiplier, low_state), low_increment);
  __m256i high = _mm256_add_epi32(_mm256_mullo_epi32(high_multiplier, high_state), high_increment);
  // The draw is bits 16 to 30 of the sum, so it lies in 0 to 32767. RECGEN_DIVIDE needs that
  // range, and so do the signed 16-bit comparisons in leading_digits.
  low = _mm256_and_si256(_mm256_srli_epi32(low, 16), draw_mask);
  high = _mm256_and_si256(_mm256_srli_epi32(high, 16), draw_mask);
  // packus interleaves the 128-bit halves; the permutation puts them back.
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
}

// The sixteen draws of a group.
__attribute__((target("avx2"))) inline __m256i group_draws(const row_group& group, __m256i state) {
  // Each pointer covers eight 32-bit values, so adding 1 reaches lanes 8 to 15. The loads are the
  // unaligned kind because row_group promises no 32-byte alignment.
  const __m256i* multipliers = reinterpret_cast<const __m256i*>(group.multipliers);
  const __m256i* increments = reinterpret_cast<const __m256i*>(group.increments);
  return draws_of(state, state, _mm256_loadu_si256(multipliers), _mm256_loadu_si256(multipliers + 1),
                  _mm256_loadu_si256(increments), _mm256_loadu_si256(increments + 1));
}

// 'A' + draw mod 26, in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i letters_of(__m256i draws) {
  // Draw 100: 100 * 40330 has the high half 61, and 61 >> 4 is 3; the rest is 100 - 78 = 22, the
  // letter 'W'. The high byte of each lane stays zero, which lane_texts and low_bytes rely on.
  const __m256i quotient = RECGEN_DIVIDE(draws, 40330, 4);
  const __m256i rest = _mm256_sub_epi16(draws, _mm256_mullo_epi16(quotient, _mm256_set1_epi16(26)));
  return _mm256_add_epi16(rest, _mm256_set1_epi16('A'));
}

// The draw divided so that it keeps its `kept` leading digits (its value
// when it has no more than that), in 16-bit lanes.
template <int Kept>
__attribute__((target("avx2"))) inline __m256i leading_digits(__m256i draws) {
  // Each step below divides the original draw, not the value so far, and replaces the result where
  // the draw exceeds a larger limit, so the last limit passed decides. With Kept 2, 12345 becomes
  // 1234, then 123, then 12; 57 passes no limit and stays. The steps must keep their rising order.
  __m256i value = draws;
  // Only a one-digit field has to shorten draws of 10 to 99; a two-digit field shows them whole.
  if constexpr (Kept == 1) {
    value = _mm256_blendv_epi8(value, RECGEN_DIVIDE(draws, 52429, 3), _mm256_cmpgt_epi16(draws, _mm256_set1_epi16(9)));
  }
  value = _mm256_blendv_epi8(value, Kept == 1 ? RECGEN_DIVIDE(draws, 41944, 6) : RECGEN_DIVIDE(draws, 52429, 3),
                             _mm256_cmpgt_epi16(draws, _mm256_set1_epi16(99)));
  value = _mm256_blendv_epi8(value, Kept == 1 ? RECGEN_DIVIDE(draws, 33555, 9) : RECGEN_DIVIDE(draws, 41944, 6),
                             _mm256_cmpgt_epi16(draws, _mm256_set1_epi16(999)));
  value = _mm256_blendv_epi8(value, Kept == 1 ? RECGEN_DIVIDE(draws, 53688, 13) : RECGEN_DIVIDE(draws, 33555, 9),
                             _mm256_cmpgt_epi16(draws, _mm256_set1_epi16(9999)));
  return value;
}

// The text of sixteen draws for lanes `length` (1 or 2) wide: letters
// where is_letters, else number fields that wide; a 16-bit lane each, the
// first character in its low byte.
__attribute__((target("avx2"))) inline __m256i lane_texts(__m256i draws, __m256i is_letters, int length) {
  const __m256i zero = _mm256_set1_epi16('0');
  // Letters and numbers are both computed for all lanes and is_letters picks between them. The
  // blend goes byte by byte, so a mask lane must be all ones or all zeros.
  const __m256i letters = letters_of(draws);
  if (length == 1) {
    return _mm256_blendv_epi8(_mm256_add_epi16(leading_digits<1>(draws), zero), letters, is_letters);
  }
  const __m256i value = leading_digits<2>(draws);
  // The value is at most 99 here, so one division splits it. For 7, tens is 0 and ones is 7; '0'
  // goes to the low byte and '7' to the high one, which x86 stores in memory as "07".
  const __m256i tens = RECGEN_DIVIDE(value, 52429, 3);
  const __m256i ones = _mm256_sub_epi16(value, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
  const __m256i digits =
      _mm256_or_si256(_mm256_add_epi16(tens, zero), _mm256_slli_epi16(_mm256_add_epi16(ones, zero), 8));
  // A letter run shows the same letter in both columns, hence the copy in the high byte.
  return _mm256_blendv_epi8(digits, _mm256_or_si256(letters, _mm256_slli_epi16(letters, 8)), is_letters);
}

// The low bytes of sixteen 16-bit lanes, in lane order.
__attribute__((target("avx2"))) inline __m128i low_bytes(__m256i text) {
  // The pack works within each 128-bit half, leaving lanes 0 to 7 in quarter 0 and lanes 8 to 15
  // in quarter 2; 0x08 brings those two together at the bottom. Values above 255 would saturate,
  // so this suits one-wide text only.
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(text, text), 0x08));
}

// Computes every text from the draw, so it needs no row_group_texts. Length is looked at group by
// group, so groups of different lengths may come in any order.
__attribute__((target("avx2"))) void fill_row_groups_avx2(const row_group* groups, std::size_t group_count, char* lines,
                                                          int line_length, std::int64_t count,
                                                          const std::uint32_t* states) {
  for (std::int64_t r = 0; r < count; ++r) {
    char* line = lines + r * line_length;
    // All lanes start from the same line state; the group's own multipliers and increments set
    // their draws apart.
    const __m256i state = _mm256_set1_epi32(static_cast<int>(states[r]));
    for (std::size_t g = 0; g < group_count; ++g) {
      const row_group& group = groups[g];
      const __m256i is_letters = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.is_letters));
      const __m256i text = lane_texts(group_draws(group, state), is_letters, group.length);
      if (group.length == 1) {
        // Sixteen bytes for lanes one wide, thirty-two for lanes two wide: each store covers
        // exactly the group's columns and touches nothing beside them.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + group.record_offset), low_bytes(text));
      } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + group.record_offset), text);
      }
    }
  }
}

// Sixteen lines at a time: their draws side by side in a vector, then each
// line's one or two characters stored on its own.
template <int Length>
__attribute__((target("avx2"))) void fill_column_avx2(const column_run& run, const row_group_texts& tail_texts,
                                                      char* dst, int line_length, std::int64_t count,
                                                      const std::uint32_t* states) {
  // Here the lanes are sixteen successive lines of one run, so multiplier and increment are the
  // same in each lane and the states differ.
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(run.multiplier));
  const __m256i increment = _mm256_set1_epi32(static_cast<int>(run.increment));
  const __m256i is_letters = _mm256_set1_epi16(static_cast<short>(run.is_letters ? 0xFFFF : 0));
  std::int64_t r = 0;
  // The aligned store below faults on an address that is not a multiple of 32.
  alignas(32) std::uint16_t texts[row_group_size];
  // Runs only while sixteen states remain, so the two loads never read past states[count - 1]. For
  // a count of 40 it takes two rounds and stops with r at 32.
  for (; r + row_group_size <= count; r += row_group_size) {
    const __m256i low_state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + r));
    const __m256i high_state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + r + 8));
    const __m256i text =
        lane_texts(draws_of(low_state, high_state, multiplier, multiplier, increment, increment), is_letters, Length);
    if constexpr (Length == 1) {
      alignas(16) char bytes[row_group_size];
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), low_bytes(text));
      for (int i = 0; i < row_group_size; ++i, dst += line_length) *dst = bytes[i];
    } else {
      _mm256_store_si256(reinterpret_cast<__m256i*>(texts), text);
      for (int i = 0; i < row_group_size; ++i, dst += line_length) std::memcpy(dst, &texts[i], 2);
    }
  }
  // dst has moved on by r lines, so it matches states + r. With a count of 40 this fills the last
  // 8 lines; below 16 it fills them all, and with none left it does nothing.
  fill_column_portable<Length>(run, tail_texts, dst, line_length, count - r, states + r);
}
#undef RECGEN_DIVIDE
#endif

}  // namespace

bool can_run(draw_kernel kernel) {
  switch (kernel) {
    // Runnable everywhere, because resolve_draw_kernel can turn it into the portable kernel.
    case draw_kernel::fastest:
    case draw_kernel::portable:
      return true;
    case draw_kernel::avx2:
#if RECGEN_HAS_AVX2_PATH
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  // Reached only by a value outside the enumeration; false makes resolve_draw_kernel fall back to
  // the portable kernel.
  return false;
}

// The result is never `fastest`, so one call when a run is prepared settles the choice and the
// fill functions need not check the processor again.
draw_kernel resolve_draw_kernel(draw_kernel requested) {
  switch (requested) {
    case draw_kernel::fastest:
      return can_run(draw_kernel::avx2) ? draw_kernel::avx2 : draw_kernel::portable;
    case draw_kernel::portable:
    case draw_kernel::avx2:
      break;
  }
  return can_run(requested) ? requested : draw_kernel::portable;
}

void fill_column(draw_kernel kernel, const column_run& run, const row_group_texts& texts, char* lines, int line_length,
                 std::int64_t count, const std::uint32_t* states) {
  char* const dst = lines + run.record_offset;
  switch (kernel) {
    // `fastest` is not resolved here but takes the portable code below, so a caller that wants the
    // vector path has to pass the result of resolve_draw_kernel.
    case draw_kernel::fastest:
    case draw_kernel::portable:
      break;
    case draw_kernel::avx2:
#if RECGEN_HAS_AVX2_PATH
      // Any length other than 1 is treated as 2, so run.length has to be one of the two.
      if (run.length == 1) {
        fill_column_avx2<1>(run, texts, dst, line_length, count, states);
      } else {
        fill_column_avx2<2>(run, texts, dst, line_length, count, states);
      }
      return;
#else
      break;
#endif
  }
  if (run.length == 1) {
    fill_column_portable<1>(run, texts, dst, line_length, count, states);
  } else {
    fill_column_portable<2>(run, texts, dst, line_length, count, states);
  }
}

void fill_row_groups(draw_kernel kernel, const row_group* groups, std::size_t group_count, const row_group_texts& texts,
                     char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  switch (kernel) {
    // As in fill_column, `fastest` means the portable code at this point.
    case draw_kernel::fastest:
    case draw_kernel::portable:
      fill_row_groups_portable(groups, group_count, texts, lines, line_length, count, states);
      return;
    case draw_kernel::avx2:
#if RECGEN_HAS_AVX2_PATH
      fill_row_groups_avx2(groups, group_count, lines, line_length, count, states);
#else
      // In a build without the vector path, a request for avx2 still fills the lines, with the
      // same bytes.
      fill_row_groups_portable(groups, group_count, texts, lines, line_length, count, states);
#endif
      return;
  }
}
