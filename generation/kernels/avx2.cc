// generation/kernels/avx2.cc: the AVX2 kernel, 256-bit vectors on x86-64 processors that have them.
#include <immintrin.h>

#include <cstring>

#include "generation/draw_text.h"
#include "generation/kernels/kernel_operations.h"
#include "generation/kernels/run_stores.h"
#include "generation/short_copy.h"

namespace avx2_kernel {

namespace {

// x / d.divisor in 16-bit lanes of draws, as a multiply-high and a shift.
template <draw_divisor D>
__attribute__((target("avx2"))) inline __m256i divide(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(D.multiplier))), D.shift);
}

// Sixteen draws in 16-bit lanes from states of eight lanes each taken
// through multipliers and increments of eight lanes each, packed as they
// come: lanes 0-3 of `low`, 0-3 of `high`, 4-7 of `low`, 4-7 of `high`.
__attribute__((target("avx2"))) inline __m256i packed_draws(__m256i low_state, __m256i high_state,
                                                            __m256i low_multiplier, __m256i high_multiplier,
                                                            __m256i low_increment, __m256i high_increment) {
  const __m256i low =
      _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(low_multiplier, low_state), low_increment), 16);
  const __m256i high =
      _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(high_multiplier, high_state), high_increment), 16);
  return _mm256_and_si256(_mm256_packus_epi32(low, high), _mm256_set1_epi16(0x7FFF));
}

// The same in lane order: lanes 0-7 of `low`, then 0-7 of `high`.
__attribute__((target("avx2"))) inline __m256i draws_of(__m256i low_state, __m256i high_state, __m256i low_multiplier,
                                                        __m256i high_multiplier, __m256i low_increment,
                                                        __m256i high_increment) {
  return _mm256_permute4x64_epi64(
      packed_draws(low_state, high_state, low_multiplier, high_multiplier, low_increment, high_increment), 0xD8);
}

// x * factor in 16-bit lanes, as one multiply: left to itself the compiler
// makes shifts and adds of a constant factor, more steps for the same
// result (letters of -r -l3 1:1 2:1 3:1: five vector steps for one).
__attribute__((target("avx2"))) inline __m256i multiply_lanes(__m256i x, short factor) {
  __m256i factors = _mm256_set1_epi16(factor);
  __asm__("" : "+x"(factors));
  return _mm256_mullo_epi16(x, factors);
}

// 'A' + draw mod 26, in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i letters_of(__m256i draws) {
  const __m256i quotient = divide<divide_by_26>(draws);
  const __m256i rest = _mm256_sub_epi16(draws, multiply_lanes(quotient, 26));
  return _mm256_add_epi16(rest, _mm256_set1_epi16('A'));
}

// leading_digits_of(draws, Kept), in 16-bit lanes: each draw of more
// digits than Kept divided by the power of ten that leaves Kept of them.
template <int Kept, int Digits = Kept + 1>
__attribute__((target("avx2"))) inline __m256i leading_digits(__m256i draws, __m256i value) {
  if constexpr (Digits > draw_digits) {
    return value;
  } else {
    constexpr int below = Digits == 2 ? 10 : Digits == 3 ? 100 : Digits == 4 ? 1000 : 10000;  // draws of Digits digits
    value = _mm256_blendv_epi8(value, divide<divide_by_powers[Digits - Kept]>(draws),
                               _mm256_cmpgt_epi16(draws, _mm256_set1_epi16(below - 1)));
    return leading_digits<Kept, Digits + 1>(draws, value);
  }
}

// The text of sixteen number fields two wide, a 16-bit lane each, the
// first character in its low byte: tens + '0' + 256 * (ones + '0'), where
// ones = value - 10 * tens.
__attribute__((target("avx2"))) inline __m256i two_digits_of(__m256i draws) {
  const __m256i value = leading_digits<2>(draws, draws);
  const __m256i tens = divide<divide_by_10>(value);
  return _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(value, 8), multiply_lanes(tens, 2559)),
                          _mm256_set1_epi16('0' + 256 * '0'));
}

// The text of sixteen letter runs `Length` (1 or 2) columns wide, a
// 16-bit lane each, the first character in its low byte.
template <int Length>
__attribute__((target("avx2"))) inline __m256i letter_texts(__m256i draws) {
  const __m256i letters = letters_of(draws);
  if constexpr (Length == 1) return letters;
  return _mm256_or_si256(letters, _mm256_slli_epi16(letters, 8));
}

// The text of sixteen number fields `Length` (1 or 2) wide, the same way.
template <int Length>
__attribute__((target("avx2"))) inline __m256i number_texts(__m256i draws) {
  if constexpr (Length == 1) return _mm256_add_epi16(leading_digits<1>(draws, draws), _mm256_set1_epi16('0'));
  return two_digits_of(draws);
}

// The low bytes of sixteen 16-bit lanes, in lane order.
__attribute__((target("avx2"))) inline __m128i low_bytes(__m256i text) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(text, text), 0x08));
}

// Sixteen lanes' multipliers or increments, as two vectors that
// packed_draws turns into draws in lane order (`in_lane_order`), or in
// the order that unpacking 16-bit lanes with those of another such vector
// interleaves into lane order.
struct lane_constants {
  __m256i low;
  __m256i high;
};

__attribute__((target("avx2"))) inline lane_constants load_lane_constants(const std::uint32_t* values,
                                                                          bool in_lane_order) {
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + 8));
  if (!in_lane_order) return {first, second};
  return {_mm256_permute2x128_si256(first, second, 0x20), _mm256_permute2x128_si256(first, second, 0x31)};
}

// One group in `count` lines, its draws packed in lane order.
template <int Length>
__attribute__((target("avx2"))) void fill_group(const row_group& group, char* lines, int line_length,
                                                std::int64_t count, const std::uint32_t* states) {
  char* dst = lines + group.record_offset;
  const lane_constants multipliers = load_lane_constants(group.multipliers, true);
  const lane_constants increments = load_lane_constants(group.increments, true);
  const __m256i is_letters = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.is_letters));
  for (std::int64_t r = 0; r < count; ++r, dst += line_length) {
    const __m256i state = _mm256_set1_epi32(static_cast<int>(states[r]));
    const __m256i draws =
        packed_draws(state, state, multipliers.low, multipliers.high, increments.low, increments.high);
    const __m256i text = _mm256_blendv_epi8(number_texts<Length>(draws), letter_texts<Length>(draws), is_letters);
    if constexpr (Length == 1) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), low_bytes(text));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), text);
    }
  }
}

// A group at a time over the lines, so that its constants stay in registers.
__attribute__((target("avx2"))) void fill_row_groups_here(const row_group* groups, std::size_t group_count, char* lines,
                                                          int line_length, std::int64_t count,
                                                          const std::uint32_t* states) {
  for (std::size_t g = 0; g < group_count; ++g) {
    if (groups[g].length == 1) {
      fill_group<1>(groups[g], lines, line_length, count, states);
    } else {
      fill_group<2>(groups[g], lines, line_length, count, states);
    }
  }
}

// One pair in `count` lines. One wide, the letters and the numbers share
// 16-bit lanes, a byte each, in lane order; two wide, unpacking their
// 16-bit lanes interleaves them into lane order.
template <int Length>
__attribute__((target("avx2"))) void fill_pair(const row_pair& pair, char* lines, int line_length, std::int64_t count,
                                               const std::uint32_t* states) {
  char* dst = lines + pair.record_offset;
  const bool in_lane_order = Length == 1;
  const lane_constants letter_multipliers = load_lane_constants(pair.letter_multipliers, in_lane_order);
  const lane_constants letter_increments = load_lane_constants(pair.letter_increments, in_lane_order);
  const lane_constants number_multipliers = load_lane_constants(pair.number_multipliers, in_lane_order);
  const lane_constants number_increments = load_lane_constants(pair.number_increments, in_lane_order);
  const bool letters_first = pair.letters_first;
  for (std::int64_t r = 0; r < count; ++r, dst += line_length) {
    const __m256i state = _mm256_set1_epi32(static_cast<int>(states[r]));
    const __m256i letter_draws = packed_draws(state, state, letter_multipliers.low, letter_multipliers.high,
                                              letter_increments.low, letter_increments.high);
    const __m256i number_draws = packed_draws(state, state, number_multipliers.low, number_multipliers.high,
                                              number_increments.low, number_increments.high);
    const __m256i letters = letter_texts<Length>(letter_draws);
    const __m256i numbers = number_texts<Length>(number_draws);
    const __m256i first = letters_first ? letters : numbers;
    const __m256i second = letters_first ? numbers : letters;
    if constexpr (Length == 1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_or_si256(first, _mm256_slli_epi16(second, 8)));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_unpacklo_epi16(first, second));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_unpackhi_epi16(first, second));
    }
  }
}

// Sixteen lines at a time: their draws side by side in a vector, then each
// line's one or two characters stored on its own.
template <int Length>
__attribute__((target("avx2"))) void fill_lane_column(const column_run& run, const draw_tables& tables, char* lines,
                                                      int line_length, std::int64_t count,
                                                      const std::uint32_t* states) {
  char* dst = lines + run.record_offset;
  const bool is_letters = run.text == run_text::letters;
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(run.multiplier));
  const __m256i increment = _mm256_set1_epi32(static_cast<int>(run.increment));
  std::int64_t r = 0;
  alignas(32) std::uint16_t texts[row_group_size];
  for (; r + row_group_size <= count; r += row_group_size) {
    const __m256i low_state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + r));
    const __m256i high_state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + r + 8));
    const __m256i draws = draws_of(low_state, high_state, multiplier, multiplier, increment, increment);
    const __m256i text = is_letters ? letter_texts<Length>(draws) : number_texts<Length>(draws);
    if constexpr (Length == 1) {
      alignas(16) char bytes[row_group_size];
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), low_bytes(text));
      for (int i = 0; i < row_group_size; ++i, dst += line_length) *dst = bytes[i];
    } else {
      _mm256_store_si256(reinterpret_cast<__m256i*>(texts), text);
      for (int i = 0; i < row_group_size; ++i, dst += line_length) std::memcpy(dst, &texts[i], 2);
    }
  }
  portable_kernel::fill_column(run, tables, lines + r * line_length, line_length, count - r, states + r);
}
// Letter runs of any length: sixteen lines' letters at a time, each run
// stored by `store` (see with_letter_store).
template <typename Store>
__attribute__((target("avx2"))) void fill_letter_column_with(Store store, const column_run& run, char* dst,
                                                             int line_length, std::int64_t count,
                                                             const std::uint32_t* states) {
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(run.multiplier));
  const __m256i increment = _mm256_set1_epi32(static_cast<int>(run.increment));
  alignas(32) std::uint16_t letters[row_group_size];
  std::int64_t r = 0;
  for (; r + row_group_size <= count; r += row_group_size) {
    const __m256i low_state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + r));
    const __m256i high_state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + r + 8));
    const __m256i draws = draws_of(low_state, high_state, multiplier, multiplier, increment, increment);
    _mm256_store_si256(reinterpret_cast<__m256i*>(letters),
                       _mm256_sub_epi16(letters_of(draws), _mm256_set1_epi16('A')));
    for (int i = 0; i < row_group_size; ++i, dst += line_length) store(dst, letter_rows[letters[i]].data());
  }
  for (; r < count; ++r, dst += line_length) {
    const int draw = draw_of(run.multiplier * states[r] + run.increment);
    store(dst, letter_rows[static_cast<std::size_t>(letter_index_of(draw))].data());
  }
}

// The five digits of sixteen draws, with leading zeros, first digit in the
// lowest byte: lines [0, 8) in `low`, [8, 16) in `high`, a 64-bit lane each.
__attribute__((target("avx2"))) inline void five_digits(__m256i draws, __m256i* low, __m256i* high) {
  const __m256i zero = _mm256_set1_epi16('0');
  const __m256i d4 = divide<divide_by_10000>(draws);
  const __m256i d43 = divide<divide_by_1000>(draws);
  const __m256i d432 = divide<divide_by_100>(draws);
  const __m256i d4321 = divide<divide_by_10>(draws);
  const __m256i d3 = _mm256_sub_epi16(d43, multiply_lanes(d4, 10));
  const __m256i d2 = _mm256_sub_epi16(d432, multiply_lanes(d43, 10));
  const __m256i d1 = _mm256_sub_epi16(d4321, multiply_lanes(d432, 10));
  const __m256i d0 = _mm256_sub_epi16(draws, multiply_lanes(d4321, 10));
  // Characters 0-1, 2-3 and 4 of each line, a 16-bit lane each.
  const __m256i first = _mm256_or_si256(_mm256_add_epi16(d4, zero), _mm256_slli_epi16(_mm256_add_epi16(d3, zero), 8));
  const __m256i second = _mm256_or_si256(_mm256_add_epi16(d2, zero), _mm256_slli_epi16(_mm256_add_epi16(d1, zero), 8));
  const __m256i third = _mm256_add_epi16(d0, zero);
  // 32-bit lanes of characters 0-3, and of character 4.
  const __m256i words_low = _mm256_unpacklo_epi16(first, second);   // lines 0-3, 8-11
  const __m256i words_high = _mm256_unpackhi_epi16(first, second);  // lines 4-7, 12-15
  const __m256i fifth_low = _mm256_unpacklo_epi16(third, _mm256_setzero_si256());
  const __m256i fifth_high = _mm256_unpackhi_epi16(third, _mm256_setzero_si256());
  const __m256i texts_a = _mm256_unpacklo_epi32(words_low, fifth_low);    // lines 0-1, 8-9
  const __m256i texts_b = _mm256_unpackhi_epi32(words_low, fifth_low);    // lines 2-3, 10-11
  const __m256i texts_c = _mm256_unpacklo_epi32(words_high, fifth_high);  // lines 4-5, 12-13
  const __m256i texts_d = _mm256_unpackhi_epi32(words_high, fifth_high);  // lines 6-7, 14-15
  low[0] = _mm256_permute2x128_si256(texts_a, texts_b, 0x20);             // lines 0-3
  low[1] = _mm256_permute2x128_si256(texts_c, texts_d, 0x20);             // lines 4-7
  high[0] = _mm256_permute2x128_si256(texts_a, texts_b, 0x31);            // lines 8-11
  high[1] = _mm256_permute2x128_si256(texts_c, texts_d, 0x31);            // lines 12-15
}

// N (at most 5, or zeros_and_digits) of the five digits from run.text_index.
template <int N>
__attribute__((target("avx2"))) void fill_digit_column(const column_run& run, const draw_tables& tables, char* lines,
                                                       int line_length, std::int64_t count,
                                                       const std::uint32_t* states) {
  char* dst = lines + run.record_offset;
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(run.multiplier));
  const __m256i increment = _mm256_set1_epi32(static_cast<int>(run.increment));
  const __m128i shift = _mm_cvtsi32_si128(8 * run.text_index);
  alignas(32) std::uint64_t texts[row_group_size];
  std::int64_t r = 0;
  for (; r + row_group_size <= count; r += row_group_size) {
    const __m256i low_state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + r));
    const __m256i high_state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + r + 8));
    __m256i low[2];
    __m256i high[2];
    five_digits(draws_of(low_state, high_state, multiplier, multiplier, increment, increment), low, high);
    const __m256i pieces[] = {low[0], low[1], high[0], high[1]};
    __m256i* out = reinterpret_cast<__m256i*>(texts);
    for (const __m256i& piece : pieces) {
      if constexpr (N == zeros_and_digits) {
        _mm256_store_si256(out++, _mm256_or_si256(_mm256_slli_epi64(piece, 24), _mm256_set1_epi64x(0x303030)));
      } else {
        _mm256_store_si256(out++, _mm256_srl_epi64(piece, shift));
      }
    }
    for (int i = 0; i < row_group_size; ++i, dst += line_length) store_low_bytes<N>(dst, texts[i]);
  }
  portable_kernel::fill_column(run, tables, lines + r * line_length, line_length, count - r, states + r);
}

// Puts sixteen lines together from the texts, a piece of 16 bytes at a
// time, each piece from `Entries` of them (0: as many as the plan says).
template <int Entries>
__attribute__((target("avx2"))) inline void put_pieces_together(const short_line_plan& plan, const __m128i* sources,
                                                                char* out) {
  const int pieces = plan.line_length;
  const auto* constants = reinterpret_cast<const __m128i*>(plan.constants);
  const auto* mask = reinterpret_cast<const __m128i*>(plan.entry_masks);
  const std::uint16_t* offset = plan.entry_offsets;
  const auto* texts = reinterpret_cast<const char*>(sources);
  for (int piece = 0; piece < pieces; ++piece) {
    __m128i bytes = _mm_load_si128(constants + piece);
    const int entries = (Entries > 0) ? Entries : plan.piece_entries;
    for (int e = 0; e < entries; ++e, ++mask, ++offset) {
      const __m128i text = _mm_load_si128(reinterpret_cast<const __m128i*>(texts + *offset));
      bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(text, _mm_load_si128(mask)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + piece, bytes);
  }
}

// Sixteen lines at a time: each run's sixteen draws side by side, their
// texts in registers, and the lines put together from them sixteen bytes
// at a time by byte shuffles.
__attribute__((target("avx2"))) void fill_short_lines_here(const short_line_plan& plan, char* lines, std::int64_t count,
                                                           std::uint32_t* state) {
  const lane_constants line_multipliers = load_lane_constants(plan.line_multipliers, true);
  const lane_constants line_increments = load_lane_constants(plan.line_increments, true);
  const __m256i first = _mm256_set1_epi32(static_cast<int>(*state));
  // The start states of the sixteen lines, arranged so that packed_draws
  // gives their draws in line order: lines 0-3 and 8-11, lines 4-7 and 12-15.
  __m256i low = _mm256_add_epi32(_mm256_mullo_epi32(line_multipliers.low, first), line_increments.low);
  __m256i high = _mm256_add_epi32(_mm256_mullo_epi32(line_multipliers.high, first), line_increments.high);
  const __m256i sixteen_multiplier = _mm256_set1_epi32(static_cast<int>(plan.sixteen_multiplier));
  const __m256i sixteen_increment = _mm256_set1_epi32(static_cast<int>(plan.sixteen_increment));
  const int line_length = plan.line_length;
  __m128i sources[short_line_sources] = {};  // a padding entry reads the first
  alignas(16) char last_lines[short_line_bytes * 16];
  for (std::int64_t r = 0; r < count; r += 16) {
    char* const out = count - r >= 16 ? lines + r * line_length : last_lines;
    for (int i = 0; i < plan.run_count; ++i) {
      const short_line_plan::run& run = plan.runs[i];
      const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(run.multiplier));
      const __m256i increment = _mm256_set1_epi32(static_cast<int>(run.increment));
      const __m256i draws = packed_draws(low, high, multiplier, multiplier, increment, increment);
      __m128i* const texts = sources + run.first_source;
      switch (run.text) {
        case short_text::letter:
          texts[0] = low_bytes(letter_texts<1>(draws));
          break;
        case short_text::one_digit:
          texts[0] = low_bytes(number_texts<1>(draws));
          break;
        case short_text::two_digits: {
          const __m256i text = number_texts<2>(draws);
          texts[0] = _mm256_castsi256_si128(text);
          texts[1] = _mm256_extracti128_si256(text, 1);
          break;
        }
        case short_text::five_digits: {
          __m256i lows[2];
          __m256i highs[2];
          five_digits(draws, lows, highs);
          const __m256i pairs[] = {lows[0], lows[1], highs[0], highs[1]};
          __m128i* text = texts;
          for (const __m256i& pair : pairs) {
            *text++ = _mm256_castsi256_si128(pair);
            *text++ = _mm256_extracti128_si256(pair, 1);
          }
          break;
        }
      }
    }
    with_constant<0, 1, 2, 3, 4>(
        plan.piece_entries, [&](auto entries) __attribute__((target("avx2"))) {
          constexpr int planned_entries = decltype(entries)::value;
          put_pieces_together<planned_entries>(plan, sources, out);
        });
    if (out == last_lines) {
      const std::int64_t rest = count - r;
      std::memcpy(lines + r * line_length, last_lines, static_cast<std::size_t>(rest * line_length));
      alignas(32) std::uint32_t states[16];
      _mm256_store_si256(reinterpret_cast<__m256i*>(states), _mm256_permute2x128_si256(low, high, 0x20));
      _mm256_store_si256(reinterpret_cast<__m256i*>(states) + 1, _mm256_permute2x128_si256(low, high, 0x31));
      *state = states[rest];
      return;
    }
    low = _mm256_add_epi32(_mm256_mullo_epi32(sixteen_multiplier, low), sixteen_increment);
    high = _mm256_add_epi32(_mm256_mullo_epi32(sixteen_multiplier, high), sixteen_increment);
  }
  *state = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(low));
}

// Eight chains side by side, each eight lines apart.
__attribute__((target("avx2"))) std::uint32_t lay_line_states_here(std::uint32_t first, const random_jump* line_jumps,
                                                                   std::int64_t count, std::uint32_t* states) {
  const random_jump* j = line_jumps;
  const __m256i multipliers = _mm256_setr_epi32(static_cast<int>(j[0].multiplier), static_cast<int>(j[1].multiplier),
                                                static_cast<int>(j[2].multiplier), static_cast<int>(j[3].multiplier),
                                                static_cast<int>(j[4].multiplier), static_cast<int>(j[5].multiplier),
                                                static_cast<int>(j[6].multiplier), static_cast<int>(j[7].multiplier));
  const __m256i increments = _mm256_setr_epi32(static_cast<int>(j[0].increment), static_cast<int>(j[1].increment),
                                               static_cast<int>(j[2].increment), static_cast<int>(j[3].increment),
                                               static_cast<int>(j[4].increment), static_cast<int>(j[5].increment),
                                               static_cast<int>(j[6].increment), static_cast<int>(j[7].increment));
  const __m256i eight_multiplier = _mm256_set1_epi32(static_cast<int>(j[8].multiplier));
  const __m256i eight_increment = _mm256_set1_epi32(static_cast<int>(j[8].increment));
  __m256i lines =
      _mm256_add_epi32(_mm256_mullo_epi32(multipliers, _mm256_set1_epi32(static_cast<int>(first))), increments);
  std::int64_t r = 0;
  for (; r + 8 <= count; r += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + r), lines);
    lines = _mm256_add_epi32(_mm256_mullo_epi32(eight_multiplier, lines), eight_increment);
  }
  alignas(32) std::uint32_t last[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(last), lines);
  std::memcpy(states + r, last, static_cast<std::size_t>(count - r) * sizeof last[0]);
  return last[count - r];
}

}  // namespace

bool processor_runs() { return __builtin_cpu_supports("avx2"); }

std::uint32_t lay_line_states(std::uint32_t first, const random_jump* line_jumps, std::int64_t count,
                              std::uint32_t* states) {
  return lay_line_states_here(first, line_jumps, count, states);
}

void fill_column(const column_run& run, const draw_tables& tables, char* lines, int line_length, std::int64_t count,
                 const std::uint32_t* states) {
  switch (run.text) {
    case run_text::letters:
      if (run.length == 1) return fill_lane_column<1>(run, tables, lines, line_length, count, states);
      if (run.length == 2) return fill_lane_column<2>(run, tables, lines, line_length, count, states);
      return with_letter_store(run.length, [&](auto store) {
        fill_letter_column_with(store, run, lines + run.record_offset, line_length, count, states);
      });
    case run_text::narrow_digits:
      // A whole field one or two wide is a lane; the rest of narrow fields
      // read the portable kernel's tables.
      if (run.text_offset == 0 && run.width == run.length && run.length == 1) {
        return fill_lane_column<1>(run, tables, lines, line_length, count, states);
      }
      if (run.text_offset == 0 && run.width == run.length && run.length == 2) {
        return fill_lane_column<2>(run, tables, lines, line_length, count, states);
      }
      return portable_kernel::fill_column(run, tables, lines, line_length, count, states);
    case run_text::five_digits:
      return with_constant<5, 1, 2, 3, 4, zeros_and_digits>(run.length, [&](auto length) {
        fill_digit_column<decltype(length)::value>(run, tables, lines, line_length, count, states);
      });
  }
}

void fill_row_groups(const row_group* groups, std::size_t group_count, const draw_tables& /*tables*/, char* lines,
                     int line_length, std::int64_t count, const std::uint32_t* states) {
  fill_row_groups_here(groups, group_count, lines, line_length, count, states);
}

void fill_row_pairs(const row_pair* pairs, std::size_t pair_count, const draw_tables& /*tables*/, char* lines,
                    int line_length, std::int64_t count, const std::uint32_t* states) {
  for (std::size_t p = 0; p < pair_count; ++p) {
    if (pairs[p].length == 1) {
      fill_pair<1>(pairs[p], lines, line_length, count, states);
    } else {
      fill_pair<2>(pairs[p], lines, line_length, count, states);
    }
  }
}

void fill_short_lines(const short_line_plan& plan, char* lines, std::int64_t count, std::uint32_t* state) {
  fill_short_lines_here(plan, lines, count, state);
}

}  // namespace avx2_kernel
