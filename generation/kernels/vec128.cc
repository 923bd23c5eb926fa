// generation/kernels/vec128.cc: the 128-bit kernel, written once in GCC's and Clang's vector extensions over
// vec128_shim.h: x86-64 processors with SSSE3 and SSE4.1, and aarch64.
#include <bit>
#include <cstring>

#include "generation/draw_text.h"
#include "generation/kernels/kernel_operations.h"
#include "generation/kernels/run_stores.h"
#include "generation/kernels/vec128_shim.h"
#include "generation/short_copy.h"

// Lanes are numbered in memory order.
static_assert(std::endian::native == std::endian::little);

namespace vec128_kernel {

namespace {

// Sixteen draws, lines or lanes [0, 8) in `low` and [8, 16) in `high`, a
// 16-bit lane each.
struct draws16 {
  u16x8 low;
  u16x8 high;
};

constexpr u16x8 splat(std::uint16_t value) { return u16x8{value, value, value, value, value, value, value, value}; }
constexpr u32x4 splat32(std::uint32_t value) { return u32x4{value, value, value, value}; }

template <typename Vector>
Vector load(const void* from) {
  Vector v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

template <typename Vector>
void store(void* to, Vector v) {
  std::memcpy(to, &v, sizeof v);
}

// The draws of four states each: bits 16 to 30, in lane order.
u16x8 draws_of(u32x4 first, u32x4 second) {
  return __builtin_shufflevector((u16x8)first, (u16x8)second, 1, 3, 5, 7, 9, 11, 13, 15) & splat(0x7FFF);
}

// Sixteen states taken through multipliers and increments, four a vector.
struct states16 {
  u32x4 part[4];
};

draws16 draws_of(const states16& states, const states16& multipliers, const states16& increments) {
  u32x4 next[4];
  for (int k = 0; k < 4; ++k) next[k] = multipliers.part[k] * states.part[k] + increments.part[k];
  return {draws_of(next[0], next[1]), draws_of(next[2], next[3])};
}

states16 load_states(const std::uint32_t* values) {
  return {{load<u32x4>(values), load<u32x4>(values + 4), load<u32x4>(values + 8), load<u32x4>(values + 12)}};
}

states16 splat_states(std::uint32_t value) {
  const u32x4 v = splat32(value);
  return {{v, v, v, v}};
}

template <draw_divisor D>
u16x8 divide(u16x8 x) {
  return multiply_high(x, splat(D.multiplier)) >> D.shift;
}

// x * factor as one multiply (see opaque).
u16x8 multiply(u16x8 x, std::uint16_t factor) { return x * opaque(splat(factor)); }

// All ones in the lanes of draws above `value`: draws are below 32768, so
// a signed comparison, one instruction, serves.
u16x8 above(u16x8 draws, std::int16_t value) {
  return (u16x8)((i16x8)draws > i16x8{value, value, value, value, value, value, value, value});
}

// 'A' + letter_index_of(draw).
u16x8 letters_of(u16x8 draws) { return draws - multiply(divide<divide_by_26>(draws), letter_count) + splat('A'); }

// leading_digits_of(draws, Kept): each draw of more digits than Kept
// divided by the power of ten that leaves Kept of them.
template <int Kept, int Digits = Kept + 1>
u16x8 leading_digits(u16x8 draws, u16x8 value) {
  if constexpr (Digits > draw_digits) {
    return value;
  } else {
    constexpr std::int16_t below = Digits == 2 ? 10 : Digits == 3 ? 100 : Digits == 4 ? 1000 : 10000;
    value = select(above(draws, below - 1), divide<divide_by_powers[Digits - Kept]>(draws), value);
    return leading_digits<Kept, Digits + 1>(draws, value);
  }
}

// The text of a lane `Length` (1 or 2) columns wide, first character in
// the low byte: a letter run, or a whole number field.
template <int Length>
u16x8 letter_texts(u16x8 draws) {
  const u16x8 letters = letters_of(draws);
  if constexpr (Length == 1) return letters;
  return letters | (letters << 8);
}

template <int Length>
u16x8 number_texts(u16x8 draws) {
  if constexpr (Length == 1) {
    return leading_digits<1>(draws, draws) + splat('0');
  } else {
    // tens + '0' + 256 * (ones + '0'), where ones = value - 10 * tens.
    const u16x8 value = leading_digits<2>(draws, draws);
    const u16x8 tens = divide<divide_by_10>(value);
    return (value << 8) - multiply(tens, 2559) + splat('0' + 256 * '0');
  }
}

// The low bytes of sixteen 16-bit lanes, in lane order.
u8x16 low_bytes(u16x8 low, u16x8 high) {
  return __builtin_shufflevector((u8x16)low, (u8x16)high, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}

// 16-bit lanes of `a` and `b` in turn, from lanes [0, 4) and from [4, 8).
u16x8 interleave_low(u16x8 a, u16x8 b) { return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
u16x8 interleave_high(u16x8 a, u16x8 b) { return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }

// The five digits of eight draws, first digit in the lowest byte, a 64-bit
// lane each: lines 0-1, 2-3, 4-5 and 6-7.
void five_digits(u16x8 draws, u64x2* texts) {
  const u16x8 zero = splat('0');
  const u16x8 d4 = divide<divide_by_10000>(draws);
  const u16x8 d43 = divide<divide_by_1000>(draws);
  const u16x8 d432 = divide<divide_by_100>(draws);
  const u16x8 d4321 = divide<divide_by_10>(draws);
  const u16x8 first = (d4 + zero) | ((d43 - multiply(d4, 10) + zero) << 8);  // characters 0 and 1
  const u16x8 second = (d432 - multiply(d43, 10) + zero) | ((d4321 - multiply(d432, 10) + zero) << 8);
  const u16x8 third = draws - multiply(d4321, 10) + zero;
  const u16x8 none = splat(0);
  const auto words_low = (u32x4)interleave_low(first, second);  // characters 0-3 of lines 0-3
  const auto words_high = (u32x4)interleave_high(first, second);
  const auto fifth_low = (u32x4)interleave_low(third, none);  // character 4
  const auto fifth_high = (u32x4)interleave_high(third, none);
  texts[0] = (u64x2)__builtin_shufflevector(words_low, fifth_low, 0, 4, 1, 5);
  texts[1] = (u64x2)__builtin_shufflevector(words_low, fifth_low, 2, 6, 3, 7);
  texts[2] = (u64x2)__builtin_shufflevector(words_high, fifth_high, 0, 4, 1, 5);
  texts[3] = (u64x2)__builtin_shufflevector(words_high, fifth_high, 2, 6, 3, 7);
}

// Sixteen lanes' multipliers or increments.
states16 lane_constants(const std::uint32_t* values) { return load_states(values); }

template <int Length>
void fill_group(const row_group& group, char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  char* dst = lines + group.record_offset;
  const states16 multipliers = lane_constants(group.multipliers);
  const states16 increments = lane_constants(group.increments);
  const auto is_letters_low = load<u16x8>(group.is_letters);
  const auto is_letters_high = load<u16x8>(group.is_letters + 8);
  for (std::int64_t r = 0; r < count; ++r, dst += line_length) {
    const draws16 draws = draws_of(splat_states(states[r]), multipliers, increments);
    const u16x8 low = select(is_letters_low, letter_texts<Length>(draws.low), number_texts<Length>(draws.low));
    const u16x8 high = select(is_letters_high, letter_texts<Length>(draws.high), number_texts<Length>(draws.high));
    if constexpr (Length == 1) {
      store(dst, low_bytes(low, high));
    } else {
      store(dst, low);
      store(dst + 16, high);
    }
  }
}

// One pair in `count` lines: the sixteen letters and the sixteen numbers
// joined as they are stored.
template <int Length, bool LettersFirst>
void fill_pair(const row_pair& pair, char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  char* dst = lines + pair.record_offset;
  const states16 letter_multipliers = lane_constants(pair.letter_multipliers);
  const states16 letter_increments = lane_constants(pair.letter_increments);
  const states16 number_multipliers = lane_constants(pair.number_multipliers);
  const states16 number_increments = lane_constants(pair.number_increments);
  for (std::int64_t r = 0; r < count; ++r, dst += line_length) {
    const states16 state = splat_states(states[r]);
    const draws16 letter_draws = draws_of(state, letter_multipliers, letter_increments);
    const draws16 number_draws = draws_of(state, number_multipliers, number_increments);
    const draws16 letters = {letter_texts<Length>(letter_draws.low), letter_texts<Length>(letter_draws.high)};
    const draws16 numbers = {number_texts<Length>(number_draws.low), number_texts<Length>(number_draws.high)};
    const draws16 first = LettersFirst ? letters : numbers;
    const draws16 second = LettersFirst ? numbers : letters;
    if constexpr (Length == 1) {
      store(dst, first.low | (second.low << 8));
      store(dst + 16, first.high | (second.high << 8));
    } else {
      store(dst, interleave_low(first.low, second.low));
      store(dst + 16, interleave_high(first.low, second.low));
      store(dst + 32, interleave_low(first.high, second.high));
      store(dst + 48, interleave_high(first.high, second.high));
    }
  }
}

// A lane's run of `Length` columns, sixteen lines at a time: their draws
// side by side, then each line's characters stored on its own.
template <int Length>
void fill_lane_column(const column_run& run, const draw_tables& tables, char* lines, int line_length,
                      std::int64_t count, const std::uint32_t* states) {
  char* dst = lines + run.record_offset;
  const bool is_letters = run.text == run_text::letters;
  const states16 multiplier = splat_states(run.multiplier);
  const states16 increment = splat_states(run.increment);
  std::int64_t r = 0;
  for (; r + row_group_size <= count; r += row_group_size) {
    const draws16 draws = draws_of(load_states(states + r), multiplier, increment);
    const u16x8 low = is_letters ? letter_texts<Length>(draws.low) : number_texts<Length>(draws.low);
    const u16x8 high = is_letters ? letter_texts<Length>(draws.high) : number_texts<Length>(draws.high);
    if constexpr (Length == 1) {
      char bytes[row_group_size];
      store(bytes, low_bytes(low, high));
      for (int i = 0; i < row_group_size; ++i, dst += line_length) *dst = bytes[i];
    } else {
      char texts[2 * row_group_size];
      store(texts, low);
      store(texts + 16, high);
      for (int i = 0; i < row_group_size; ++i, dst += line_length) std::memcpy(dst, texts + std::ptrdiff_t{2} * i, 2);
    }
  }
  portable_kernel::fill_column(run, tables, lines + r * line_length, line_length, count - r, states + r);
}

// Letter runs of any length, each stored by `store_run` (see
// with_letter_store).
template <typename Store>
void fill_letter_column_with(Store store_run, const column_run& run, const draw_tables& tables, char* lines,
                             int line_length, std::int64_t count, const std::uint32_t* states) {
  char* dst = lines + run.record_offset;
  const states16 multiplier = splat_states(run.multiplier);
  const states16 increment = splat_states(run.increment);
  std::uint16_t letters[row_group_size];
  std::int64_t r = 0;
  for (; r + row_group_size <= count; r += row_group_size) {
    const draws16 draws = draws_of(load_states(states + r), multiplier, increment);
    store(letters, letters_of(draws.low) - splat('A'));
    store(letters + 8, letters_of(draws.high) - splat('A'));
    for (int i = 0; i < row_group_size; ++i, dst += line_length) store_run(dst, letter_rows[letters[i]].data());
  }
  portable_kernel::fill_column(run, tables, lines + r * line_length, line_length, count - r, states + r);
}

// N (at most 5, or zeros_and_digits) of the five digits from run.text_index.
template <int N>
void fill_digit_column(const column_run& run, const draw_tables& tables, char* lines, int line_length,
                       std::int64_t count, const std::uint32_t* states) {
  char* dst = lines + run.record_offset;
  const states16 multiplier = splat_states(run.multiplier);
  const states16 increment = splat_states(run.increment);
  const int shift = 8 * run.text_index;
  std::uint64_t texts[row_group_size];
  std::int64_t r = 0;
  for (; r + row_group_size <= count; r += row_group_size) {
    const draws16 draws = draws_of(load_states(states + r), multiplier, increment);
    u64x2 pieces[8];
    five_digits(draws.low, pieces);
    five_digits(draws.high, pieces + 4);
    for (int k = 0; k < 8; ++k) {
      if constexpr (N == zeros_and_digits) {
        store(texts + std::ptrdiff_t{2} * k, (pieces[k] << 24) | u64x2{0x303030, 0x303030});
      } else {
        store(texts + std::ptrdiff_t{2} * k, pieces[k] >> shift);
      }
    }
    for (int i = 0; i < row_group_size; ++i, dst += line_length) store_low_bytes<N>(dst, texts[i]);
  }
  portable_kernel::fill_column(run, tables, lines + r * line_length, line_length, count - r, states + r);
}

// Sixteen lines' texts of one short line's run, laid in its registers as
// short_lines.cc plans them.
void lay_short_texts(const short_line_plan::run& run, const draws16& draws, u8x16* texts) {
  switch (run.text) {
    case short_text::letter:
      texts[0] = low_bytes(letters_of(draws.low), letters_of(draws.high));
      break;
    case short_text::one_digit:
      texts[0] = low_bytes(number_texts<1>(draws.low), number_texts<1>(draws.high));
      break;
    case short_text::two_digits:
      texts[0] = (u8x16)number_texts<2>(draws.low);
      texts[1] = (u8x16)number_texts<2>(draws.high);
      break;
    case short_text::five_digits: {
      u64x2 pieces[8];
      five_digits(draws.low, pieces);
      five_digits(draws.high, pieces + 4);
      for (int k = 0; k < 8; ++k) texts[k] = (u8x16)pieces[k];
      break;
    }
  }
}

// Puts sixteen lines together from the texts, a piece of 16 bytes at a
// time, each piece from `Entries` of them (0: as many as the plan says).
template <int Entries>
void put_pieces_together(const short_line_plan& plan, const u8x16* sources, char* out) {
  const auto* texts = reinterpret_cast<const char*>(sources);
  const std::uint16_t* offset = plan.entry_offsets;
  const int entries = (Entries > 0) ? Entries : plan.piece_entries;
  int e = 0;
  for (int piece = 0; piece < plan.line_length; ++piece) {
    auto bytes = load<u8x16>(plan.constants + std::ptrdiff_t{16} * piece);
    for (int i = 0; i < entries; ++i, ++e, ++offset) {
      bytes |= look_up_bytes(load<u8x16>(texts + *offset), load<u8x16>(plan.entry_masks[e]));
    }
    store(out + std::ptrdiff_t{16} * piece, bytes);
  }
}

}  // namespace

bool processor_runs() { return processor_has_vec128(); }

std::uint32_t lay_line_states(std::uint32_t first, const random_jump* line_jumps, std::int64_t count,
                              std::uint32_t* states) {
  // Eight chains side by side, each eight lines apart.
  const random_jump* j = line_jumps;
  const u32x4 low_multipliers = {j[0].multiplier, j[1].multiplier, j[2].multiplier, j[3].multiplier};
  const u32x4 high_multipliers = {j[4].multiplier, j[5].multiplier, j[6].multiplier, j[7].multiplier};
  const u32x4 low_increments = {j[0].increment, j[1].increment, j[2].increment, j[3].increment};
  const u32x4 high_increments = {j[4].increment, j[5].increment, j[6].increment, j[7].increment};
  const u32x4 eight_multiplier = splat32(j[8].multiplier);
  const u32x4 eight_increment = splat32(j[8].increment);
  u32x4 low = low_multipliers * splat32(first) + low_increments;
  u32x4 high = high_multipliers * splat32(first) + high_increments;
  std::int64_t r = 0;
  for (; r + 8 <= count; r += 8) {
    store(states + r, low);
    store(states + r + 4, high);
    low = eight_multiplier * low + eight_increment;
    high = eight_multiplier * high + eight_increment;
  }
  std::uint32_t last[8];
  store(last, low);
  store(last + 4, high);
  std::memcpy(states + r, last, static_cast<std::size_t>(count - r) * sizeof last[0]);
  return last[count - r];
}

void fill_column(const column_run& run, const draw_tables& tables, char* lines, int line_length, std::int64_t count,
                 const std::uint32_t* states) {
  switch (run.text) {
    case run_text::letters:
      if (run.length == 1) return fill_lane_column<1>(run, tables, lines, line_length, count, states);
      if (run.length == 2) return fill_lane_column<2>(run, tables, lines, line_length, count, states);
      return with_letter_store(run.length, [&](auto store_run) {
        fill_letter_column_with(store_run, run, tables, lines, line_length, count, states);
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
  // A group at a time over the lines, so that its constants stay in registers.
  for (std::size_t g = 0; g < group_count; ++g) {
    if (groups[g].length == 1) {
      fill_group<1>(groups[g], lines, line_length, count, states);
    } else {
      fill_group<2>(groups[g], lines, line_length, count, states);
    }
  }
}

void fill_row_pairs(const row_pair* pairs, std::size_t pair_count, const draw_tables& /*tables*/, char* lines,
                    int line_length, std::int64_t count, const std::uint32_t* states) {
  for (std::size_t p = 0; p < pair_count; ++p) {
    const row_pair& pair = pairs[p];
    if (pair.length == 1) {
      (pair.letters_first ? fill_pair<1, true> : fill_pair<1, false>)(pair, lines, line_length, count, states);
    } else {
      (pair.letters_first ? fill_pair<2, true> : fill_pair<2, false>)(pair, lines, line_length, count, states);
    }
  }
}

void fill_short_lines(const short_line_plan& plan, char* lines, std::int64_t count, std::uint32_t* state) {
  const states16 line_multipliers = load_states(plan.line_multipliers);
  const states16 line_increments = load_states(plan.line_increments);
  const states16 first = splat_states(*state);
  states16 line_states;  // of the sixteen lines
  for (int k = 0; k < 4; ++k) {
    line_states.part[k] = line_multipliers.part[k] * first.part[k] + line_increments.part[k];
  }
  const u32x4 sixteen_multiplier = splat32(plan.sixteen_multiplier);
  const u32x4 sixteen_increment = splat32(plan.sixteen_increment);
  const int line_length = plan.line_length;
  u8x16 sources[short_line_sources] = {};       // a padding entry reads the first
  char last_lines[short_line_bytes * 16] = {};  // once per block
  for (std::int64_t r = 0; r < count; r += 16) {
    char* const out = count - r >= 16 ? lines + r * line_length : last_lines;
    for (int i = 0; i < plan.run_count; ++i) {
      const short_line_plan::run& run = plan.runs[i];
      lay_short_texts(run, draws_of(line_states, splat_states(run.multiplier), splat_states(run.increment)),
                      sources + run.first_source);
    }
    with_constant<0, 1, 2, 3, 4>(plan.piece_entries, [&](auto entries) {
      constexpr int planned_entries = decltype(entries)::value;
      put_pieces_together<planned_entries>(plan, sources, out);
    });
    if (out == last_lines) {
      const std::int64_t rest = count - r;
      std::memcpy(lines + r * line_length, last_lines, static_cast<std::size_t>(rest * line_length));
      std::uint32_t states[16];
      for (int k = 0; k < 4; ++k) store(states + std::ptrdiff_t{4} * k, line_states.part[k]);
      *state = states[rest];
      return;
    }
    for (u32x4& part : line_states.part) part = sixteen_multiplier * part + sixteen_increment;
  }
  *state = line_states.part[0][0];
}

}  // namespace vec128_kernel
