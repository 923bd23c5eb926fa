// generation/kernels/vector_kernel.h: the vector kernel, written once in GCC's and Clang's vector extensions over the
// shim of its width; vec128.cc and avx2.cc build it, each inside its own namespace.
//
// Included inside the kernel's namespace, after its shim (vec128_shim.h, avx2_shim.h) and the headers it needs (below).
// The shim gives the vector types of the width (u8v, u16v, i16v, u32v and u64v, vector_bytes each, and u8x16), the
// operations that the extensions do not express, and RECGEN_KERNEL_TARGET, the processor's instructions.
//
// Every function of the kernel carries RECGEN_KERNEL_TARGET, and the file is built with the flags of every other
// file: built with -mavx2 or -msse4.1, a file would compile the inline functions of the headers it includes
// (std::array's accessors, store_low_bytes<N>, ...) for that processor too, and where they stay out of line, as in a
// Debug build, they are weak symbols that the portable kernel's object defines as well: the linker keeps one copy of
// each for every caller, maybe the wider one. With the attribute only the kernel's own functions, in its namespace,
// hold wider instructions. The operations themselves are plain functions that call the kernel's: a redeclaration
// with another target is another function to GCC.
//
// Needs: <bit>, <cstring>, generation/draw_text.h, generation/kernels/kernel_operations.h,
// generation/kernels/run_stores.h and generation/short_copy.h.
#ifndef RECGEN_GENERATION_KERNELS_VECTOR_KERNEL_H_
#define RECGEN_GENERATION_KERNELS_VECTOR_KERNEL_H_

// Lanes are numbered in memory order.
static_assert(std::endian::native == std::endian::little);

namespace {

// The helpers, always inlined into the loops that call them. Those that
// return sixteen lanes as a struct of vectors must be: GCC 12 returns such
// a struct of 256-bit vectors from a function with a target attribute in a
// register whose upper half it clears before returning (vzeroupper).
#define RECGEN_KERNEL_INLINE RECGEN_KERNEL_TARGET inline __attribute__((always_inline))

constexpr int lanes16 = vector_bytes / 2;                        // 16-bit lanes of a vector
constexpr int lanes32 = vector_bytes / 4;                        // 32-bit lanes
constexpr int draw_vectors = row_group_size / lanes16;           // vectors of sixteen draws
constexpr int state_vectors = row_group_size / lanes32;          // vectors of sixteen states
constexpr int text_vectors = 8 * row_group_size / vector_bytes;  // vectors of sixteen five-digit texts

// Sixteen draws, lines or lanes, a 16-bit lane each.
struct draws16 {
  u16v part[draw_vectors];
};

// Sixteen states, or their multipliers or increments.
struct states16 {
  u32v part[state_vectors];
};

// Where odd_halves puts the draws of states: the draw at 16-bit position p
// of sixteen comes from the 32-bit lane state_slot(p) of the sixteen
// states (both counted across the vectors). Each 128-bit block of draws
// takes four lanes of a block of one vector of states, then four of the
// next vector's: in lane order where a vector is one block.
constexpr int state_slot(int p) {
  const int vector = p / lanes16;
  const int block = p % lanes16 / 8;
  const int lane = p % 8;
  return (2 * vector + lane / 4) * lanes32 + 4 * block + lane % 4;
}

template <typename Vector>
RECGEN_KERNEL_INLINE Vector load(const void* from) {
  Vector v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

// A vector anywhere in memory, through which a store may alias any type.
template <typename Vector>
struct __attribute__((packed, may_alias)) unaligned {
  Vector v;
};

// A store through unaligned: Clang builds a memcpy of a vector as a copy
// on the stack and a second store.
template <typename Vector>
RECGEN_KERNEL_INLINE void store(void* to, Vector v) {
  static_cast<unaligned<Vector>*>(to)->v = v;
}

RECGEN_KERNEL_INLINE u16v splat(std::uint16_t value) { return u16v{} + value; }
RECGEN_KERNEL_INLINE u32v splat32(std::uint32_t value) { return u32v{} + value; }

RECGEN_KERNEL_INLINE states16 load_states(const std::uint32_t* values) {
  states16 states{};
  for (int k = 0; k < state_vectors; ++k) states.part[k] = load<u32v>(values + std::ptrdiff_t{lanes32} * k);
  return states;
}

RECGEN_KERNEL_INLINE states16 splat_states(std::uint32_t value) {
  states16 states{};
  for (u32v& part : states.part) part = splat32(value);
  return states;
}

// Sixteen lanes' multipliers or increments, laid so that their draws come
// in lane order from a state the same in every lane.
RECGEN_KERNEL_INLINE states16 in_lane_order(const std::uint32_t* values) {
  std::uint32_t slots[row_group_size];
  for (int p = 0; p < row_group_size; ++p) slots[state_slot(p)] = values[p];
  return load_states(slots);
}

// The draws of sixteen states taken through multipliers and increments,
// as odd_halves lays them.
RECGEN_KERNEL_INLINE draws16 draws_of(const states16& states, const states16& multipliers, const states16& increments) {
  u32v next[state_vectors];
  for (int k = 0; k < state_vectors; ++k) {
    next[k] = multipliers.part[k] * states.part[k] + increments.part[k];
  }
  draws16 draws{};
  for (int j = 0; j < draw_vectors; ++j) draws.part[j] = odd_halves(next[j + j], next[j + j + 1]) & splat(0x7FFF);
  return draws;
}

// The draws of sixteen lines' states, from states[0, 16), in line order.
RECGEN_KERNEL_INLINE draws16 line_draws(const std::uint32_t* states, const states16& multiplier,
                                        const states16& increment) {
  draws16 draws = draws_of(load_states(states), multiplier, increment);
  for (u16v& part : draws.part) part = to_lane_order(part);
  return draws;
}

template <draw_divisor D>
RECGEN_KERNEL_INLINE u16v divide(u16v x) {
  return multiply_high(x, splat(D.multiplier)) >> D.shift;
}

// x * factor as one multiply (see hidden).
RECGEN_KERNEL_INLINE u16v multiply(u16v x, std::uint16_t factor) { return x * hidden(splat(factor)); }

// All ones in the lanes of draws above `value`: draws are below 32768, so
// a signed comparison, one instruction, serves.
RECGEN_KERNEL_INLINE u16v above(u16v draws, std::int16_t value) { return (u16v)((i16v)draws > (i16v{} + value)); }

// 'A' + letter_index_of(draw).
RECGEN_KERNEL_INLINE u16v letters_of(u16v draws) {
  return draws - multiply(divide<divide_by_26>(draws), letter_count) + splat('A');
}

// leading_digits_of(draws, Kept): each draw of more digits than Kept
// divided by the power of ten that leaves Kept of them.
template <int Kept, int Digits = Kept + 1>
RECGEN_KERNEL_INLINE u16v leading_digits(u16v draws, u16v value) {
  if constexpr (Digits > draw_digits) {
    return value;
  } else {
    constexpr std::int16_t below = Digits == 2 ? 10 : Digits == 3 ? 100 : Digits == 4 ? 1000 : 10000;
    value = choose(above(draws, below - 1), divide<divide_by_powers[Digits - Kept]>(draws), value);
    return leading_digits<Kept, Digits + 1>(draws, value);
  }
}

// The text of a lane `Length` (1 or 2) columns wide, first character in
// the low byte: a letter run, or a whole number field.
template <int Length>
RECGEN_KERNEL_INLINE u16v letter_texts(u16v draws) {
  const u16v letters = letters_of(draws);
  if constexpr (Length == 1) return letters;
  return letters | (letters << 8);
}

template <int Length>
RECGEN_KERNEL_INLINE u16v number_texts(u16v draws) {
  if constexpr (Length == 1) {
    return leading_digits<1>(draws, draws) + splat('0');
  } else {
    // tens + '0' + 256 * (ones + '0'), where ones = value - 10 * tens.
    const u16v value = leading_digits<2>(draws, draws);
    const u16v tens = divide<divide_by_10>(value);
    return (value << 8) - multiply(tens, 2559) + splat('0' + 256 * '0');
  }
}

template <int Length>
RECGEN_KERNEL_INLINE draws16 letter_texts(const draws16& draws) {
  draws16 texts{};
  for (int j = 0; j < draw_vectors; ++j) texts.part[j] = letter_texts<Length>(draws.part[j]);
  return texts;
}

template <int Length>
RECGEN_KERNEL_INLINE draws16 number_texts(const draws16& draws) {
  draws16 texts{};
  for (int j = 0; j < draw_vectors; ++j) texts.part[j] = number_texts<Length>(draws.part[j]);
  return texts;
}

// The five digits of sixteen draws in line order, first digit in the
// lowest byte, a 64-bit lane a line.
RECGEN_KERNEL_INLINE void five_digits(const draws16& draws, u64v* texts) {
  const u16v zero = splat('0');
  const u16v none = splat(0);
  for (int j = 0; j < draw_vectors; ++j, texts += 4) {
    const u16v d = draws.part[j];
    const u16v d4 = divide<divide_by_10000>(d);
    const u16v d43 = divide<divide_by_1000>(d);
    const u16v d432 = divide<divide_by_100>(d);
    const u16v d4321 = divide<divide_by_10>(d);
    const u16v first = (d4 + zero) | ((d43 - multiply(d4, 10) + zero) << 8);  // characters 0 and 1
    const u16v second = (d432 - multiply(d43, 10) + zero) | ((d4321 - multiply(d432, 10) + zero) << 8);
    const u16v third = d - multiply(d4321, 10) + zero;
    // Characters 0-3 of each line as a 32-bit lane, and character 4.
    const auto words_low = (u32v)interleave_low(first, second);
    const auto words_high = (u32v)interleave_high(first, second);
    const auto fifth_low = (u32v)interleave_low(third, none);
    const auto fifth_high = (u32v)interleave_high(third, none);
    texts[0] = (u64v)interleave_low(words_low, fifth_low);
    texts[1] = (u64v)interleave_high(words_low, fifth_low);
    texts[2] = (u64v)interleave_low(words_high, fifth_high);
    texts[3] = (u64v)interleave_high(words_high, fifth_high);
    lines_in_order(texts);
  }
}

// A pair's multipliers or increments: in lane order one wide, as they come
// two wide (see fill_pair).
template <int Length>
RECGEN_KERNEL_INLINE states16 pair_constants(const std::uint32_t* values) {
  if constexpr (Length == 1) return in_lane_order(values);
  return load_states(values);
}

template <int Length>
RECGEN_KERNEL_TARGET void fill_group(const row_group& group, char* lines, int line_length, std::int64_t count,
                                     const std::uint32_t* states) {
  char* dst = lines + group.record_offset;
  const states16 multipliers = in_lane_order(group.multipliers);
  const states16 increments = in_lane_order(group.increments);
  draws16 is_letters;
  for (int j = 0; j < draw_vectors; ++j)
    is_letters.part[j] = load<u16v>(group.is_letters + std::ptrdiff_t{lanes16} * j);
  for (std::int64_t r = 0; r < count; ++r, dst += line_length) {
    const draws16 draws = draws_of(splat_states(states[r]), multipliers, increments);
    u16v texts[draw_vectors];
    for (int j = 0; j < draw_vectors; ++j) {
      texts[j] = choose(is_letters.part[j], letter_texts<Length>(draws.part[j]), number_texts<Length>(draws.part[j]));
    }
    if constexpr (Length == 1) {
      store(dst, low_bytes(texts));
    } else {
      for (int j = 0; j < draw_vectors; ++j) store(dst + std::ptrdiff_t{vector_bytes} * j, texts[j]);
    }
  }
}

// One pair in `count` lines: the sixteen letters and the sixteen numbers
// joined as they are stored. One wide, they share 16-bit lanes, a byte
// each, in lane order; two wide, interleaving their lanes block by block
// puts them in order, from draws in the order of states laid as they come.
template <int Length, bool LettersFirst>
RECGEN_KERNEL_TARGET void fill_pair(const row_pair& pair, char* lines, int line_length, std::int64_t count,
                                    const std::uint32_t* states) {
  char* dst = lines + pair.record_offset;
  const states16 letter_multipliers = pair_constants<Length>(pair.letter_multipliers);
  const states16 letter_increments = pair_constants<Length>(pair.letter_increments);
  const states16 number_multipliers = pair_constants<Length>(pair.number_multipliers);
  const states16 number_increments = pair_constants<Length>(pair.number_increments);
  for (std::int64_t r = 0; r < count; ++r, dst += line_length) {
    const states16 state = splat_states(states[r]);
    const draws16 letters = letter_texts<Length>(draws_of(state, letter_multipliers, letter_increments));
    const draws16 numbers = number_texts<Length>(draws_of(state, number_multipliers, number_increments));
    const draws16& first = LettersFirst ? letters : numbers;
    const draws16& second = LettersFirst ? numbers : letters;
    for (int j = 0; j < draw_vectors; ++j) {
      if constexpr (Length == 1) {
        store(dst + std::ptrdiff_t{vector_bytes} * j, first.part[j] | (second.part[j] << 8));
      } else {
        store(dst + std::ptrdiff_t{vector_bytes} * 2 * j, interleave_low(first.part[j], second.part[j]));
        store(dst + std::ptrdiff_t{vector_bytes} * 2 * j + vector_bytes,
              interleave_high(first.part[j], second.part[j]));
      }
    }
  }
}

// A lane's run of `Length` columns, sixteen lines at a time: their draws
// side by side, then each line's characters stored on its own.
template <int Length>
RECGEN_KERNEL_TARGET void fill_lane_column(const column_run& run, const draw_tables& tables, char* lines,
                                           int line_length, std::int64_t count, const std::uint32_t* states) {
  char* dst = lines + run.record_offset;
  const bool is_letters = run.text == run_text::letters;
  const states16 multiplier = splat_states(run.multiplier);
  const states16 increment = splat_states(run.increment);
  std::int64_t r = 0;
  for (; r + row_group_size <= count; r += row_group_size) {
    const draws16 draws = line_draws(states + r, multiplier, increment);
    const draws16 texts = is_letters ? letter_texts<Length>(draws) : number_texts<Length>(draws);
    if constexpr (Length == 1) {
      char bytes[row_group_size];
      store(bytes, low_bytes(texts.part));
      for (int i = 0; i < row_group_size; ++i, dst += line_length) *dst = bytes[i];
    } else {
      char pairs[2 * row_group_size] = {};
      for (int j = 0; j < draw_vectors; ++j) store(pairs + std::ptrdiff_t{vector_bytes} * j, texts.part[j]);
      for (int i = 0; i < row_group_size; ++i, dst += line_length) std::memcpy(dst, pairs + std::ptrdiff_t{2} * i, 2);
    }
  }
  portable_kernel::fill_column(portable_kernel::tag{}, run, tables, lines + r * line_length, line_length, count - r,
                               states + r);
}

// Letter runs of any length, each stored by `store_run` (see
// with_letter_store).
template <typename Store>
RECGEN_KERNEL_TARGET void fill_letter_column_with(Store store_run, const column_run& run, char* lines, int line_length,
                                                  std::int64_t count, const std::uint32_t* states) {
  char* dst = lines + run.record_offset;
  const states16 multiplier = splat_states(run.multiplier);
  const states16 increment = splat_states(run.increment);
  std::uint16_t letters[row_group_size];
  std::int64_t r = 0;
  for (; r + row_group_size <= count; r += row_group_size) {
    const draws16 draws = line_draws(states + r, multiplier, increment);
    for (int j = 0; j < draw_vectors; ++j) {
      store(letters + std::ptrdiff_t{lanes16} * j, letters_of(draws.part[j]) - splat('A'));
    }
    for (int i = 0; i < row_group_size; ++i, dst += line_length) store_run(dst, letter_rows[letters[i]].data());
  }
  // The rest here too: a call of the portable kernel costs more than these
  // few lines.
  for (; r < count; ++r, dst += line_length) {
    const int draw = draw_of(run.multiplier * states[r] + run.increment);
    store_run(dst, letter_rows[static_cast<std::size_t>(letter_index_of(draw))].data());
  }
}

// N (at most 5, or zeros_and_digits) of the five digits from run.text_index.
template <int N>
RECGEN_KERNEL_TARGET void fill_digit_column(const column_run& run, const draw_tables& tables, char* lines,
                                            int line_length, std::int64_t count, const std::uint32_t* states) {
  char* dst = lines + run.record_offset;
  const states16 multiplier = splat_states(run.multiplier);
  const states16 increment = splat_states(run.increment);
  const int shift = 8 * run.text_index;
  std::int64_t r = 0;
  for (; r + row_group_size <= count; r += row_group_size) {
    u64v texts[text_vectors];
    five_digits(line_draws(states + r, multiplier, increment), texts);
    for (u64v& text : texts) {
      if constexpr (N == zeros_and_digits) {
        text = (text << 24) | (u64v{} + 0x303030);
      } else {
        text >>= shift;
      }
    }
    for (int i = 0; i < row_group_size; ++i, dst += line_length) {
      store_low_bytes<N>(dst, texts[i / (vector_bytes / 8)][i % (vector_bytes / 8)]);
    }
  }
  portable_kernel::fill_column(portable_kernel::tag{}, run, tables, lines + r * line_length, line_length, count - r,
                               states + r);
}

// A group at a time over the lines, so that its constants stay in registers.
RECGEN_KERNEL_TARGET void fill_row_groups_here(const row_group* groups, std::size_t group_count, char* lines,
                                               int line_length, std::int64_t count, const std::uint32_t* states) {
  for (std::size_t g = 0; g < group_count; ++g) {
    if (groups[g].length == 1) {
      fill_group<1>(groups[g], lines, line_length, count, states);
    } else {
      fill_group<2>(groups[g], lines, line_length, count, states);
    }
  }
}

RECGEN_KERNEL_TARGET void fill_row_pairs_here(const row_pair* pairs, std::size_t pair_count, char* lines,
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

// Sixteen lines' texts of one short line's run, laid in its registers as
// short_lines.cc plans them.
RECGEN_KERNEL_INLINE void lay_short_texts(const short_line_plan::run& run, const draws16& draws, u8x16* texts) {
  switch (run.text) {
    case short_text::letter:
      texts[0] = low_bytes(letter_texts<1>(draws).part);
      break;
    case short_text::one_digit:
      texts[0] = low_bytes(number_texts<1>(draws).part);
      break;
    case short_text::two_digits: {
      const draws16 pairs = number_texts<2>(draws);
      for (int j = 0; j < draw_vectors; ++j) store(texts + std::ptrdiff_t{vector_bytes / 16} * j, pairs.part[j]);
      break;
    }
    case short_text::five_digits: {
      u64v pieces[text_vectors];
      five_digits(draws, pieces);
      for (int k = 0; k < text_vectors; ++k) store(texts + std::ptrdiff_t{vector_bytes / 16} * k, pieces[k]);
      break;
    }
  }
}

// Puts sixteen lines together from the texts, a piece of 16 bytes at a
// time, each piece from `Entries` of them (0: as many as the plan says).
template <int Entries>
RECGEN_KERNEL_TARGET void put_pieces_together(const short_line_plan& plan, const u8x16* sources, char* out) {
  const auto* texts = reinterpret_cast<const char*>(sources);
  const std::uint16_t* offset = plan.entry_offsets;
  const std::uint8_t(*mask)[16] = plan.entry_masks;
  int entries = plan.piece_entries;
  if constexpr (Entries > 0) entries = Entries;
  const int pieces = plan.line_length;  // read once: the stores could alias the plan
  for (int piece = 0; piece < pieces; ++piece) {
    auto bytes = load<u8x16>(plan.constants + std::ptrdiff_t{16} * piece);
    for (int i = 0; i < entries; ++i, ++mask, ++offset) {
      bytes |= look_up_bytes(load<u8x16>(texts + *offset), load<u8x16>(*mask));
    }
    store(out + std::ptrdiff_t{16} * piece, bytes);
  }
}

// Sixteen lines at a time: each run's sixteen draws side by side, their
// texts in registers, and the lines put together from them sixteen bytes
// at a time by byte shuffles, each piece from `Entries` texts (see
// put_pieces_together).
template <int Entries>
RECGEN_KERNEL_TARGET void fill_short_lines_here(const short_line_plan& plan, char* lines, std::int64_t count,
                                                std::uint32_t* state) {
  // The start states of the sixteen lines, laid so that their draws come in
  // line order.
  const states16 line_multipliers = in_lane_order(plan.line_multipliers);
  const states16 line_increments = in_lane_order(plan.line_increments);
  const states16 first = splat_states(*state);
  states16 line_states;
  for (int k = 0; k < state_vectors; ++k) {
    line_states.part[k] = line_multipliers.part[k] * first.part[k] + line_increments.part[k];
  }
  const u32v sixteen_multiplier = splat32(plan.sixteen_multiplier);
  const u32v sixteen_increment = splat32(plan.sixteen_increment);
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
    put_pieces_together<Entries>(plan, sources, out);
    if (out == last_lines) {
      const std::int64_t rest = count - r;
      std::memcpy(lines + r * line_length, last_lines, static_cast<std::size_t>(rest * line_length));
      std::uint32_t slots[row_group_size];
      for (int k = 0; k < state_vectors; ++k) store(slots + std::ptrdiff_t{lanes32} * k, line_states.part[k]);
      *state = slots[state_slot(static_cast<int>(rest))];
      return;
    }
    for (u32v& part : line_states.part) part = sixteen_multiplier * part + sixteen_increment;
  }
  static_assert(state_slot(0) == 0);
  *state = line_states.part[0][0];
}

// Eight chains side by side, each eight lines apart.
RECGEN_KERNEL_TARGET std::uint32_t lay_line_states_here(std::uint32_t first, const random_jump* line_jumps,
                                                        std::int64_t count, std::uint32_t* states) {
  constexpr int chains = 8;
  constexpr int chain_vectors = chains / lanes32;
  std::uint32_t multipliers[chains];
  std::uint32_t increments[chains];
  for (int c = 0; c < chains; ++c) {
    multipliers[c] = line_jumps[c].multiplier;
    increments[c] = line_jumps[c].increment;
  }
  const u32v eight_multiplier = splat32(line_jumps[chains].multiplier);
  const u32v eight_increment = splat32(line_jumps[chains].increment);
  u32v lines[chain_vectors];
  for (int k = 0; k < chain_vectors; ++k) {
    lines[k] = load<u32v>(multipliers + std::ptrdiff_t{lanes32} * k) * splat32(first) +
               load<u32v>(increments + std::ptrdiff_t{lanes32} * k);
  }
  std::int64_t r = 0;
  for (; r + chains <= count; r += chains) {
    for (int k = 0; k < chain_vectors; ++k) store(states + r + std::ptrdiff_t{lanes32} * k, lines[k]);
    for (u32v& line : lines) line = eight_multiplier * line + eight_increment;
  }
  std::uint32_t last[chains];
  static_assert(sizeof last == sizeof lines);
  std::memcpy(last, lines, sizeof last);
  std::memcpy(states + r, last, static_cast<std::size_t>(count - r) * sizeof last[0]);
  return last[count - r];
}

}  // namespace

bool processor_runs() { return processor_has_kernel(); }

std::uint32_t lay_line_states(tag /*kernel*/, std::uint32_t first, const random_jump* line_jumps, std::int64_t count,
                              std::uint32_t* states) {
  return lay_line_states_here(first, line_jumps, count, states);
}

// The choice of a loop, made here, in plain code: a function with the
// kernel's instructions aligns its stack for them, a cost on every call.
void fill_column(tag /*kernel*/, const column_run& run, const draw_tables& tables, char* lines, int line_length,
                 std::int64_t count, const std::uint32_t* states) {
  switch (run.text) {
    case run_text::letters:
      if (run.length == 1) return fill_lane_column<1>(run, tables, lines, line_length, count, states);
      if (run.length == 2) return fill_lane_column<2>(run, tables, lines, line_length, count, states);
      return with_letter_store(run.length, [&](auto store_run) {
        fill_letter_column_with(store_run, run, lines, line_length, count, states);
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
      return portable_kernel::fill_column(portable_kernel::tag{}, run, tables, lines, line_length, count, states);
    case run_text::five_digits:
      return with_constant<5, 1, 2, 3, 4, zeros_and_digits>(run.length, [&](auto length) {
        fill_digit_column<decltype(length)::value>(run, tables, lines, line_length, count, states);
      });
  }
}

void fill_row_groups(tag /*kernel*/, const row_group* groups, std::size_t group_count, const draw_tables& /*tables*/,
                     char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  fill_row_groups_here(groups, group_count, lines, line_length, count, states);
}

void fill_row_pairs(tag /*kernel*/, const row_pair* pairs, std::size_t pair_count, const draw_tables& /*tables*/,
                    char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  fill_row_pairs_here(pairs, pair_count, lines, line_length, count, states);
}

void fill_short_lines(tag /*kernel*/, const short_line_plan& plan, char* lines, std::int64_t count,
                      std::uint32_t* state) {
  // Chosen once per call, so that the loop's pieces inline their entries.
  with_constant<0, 1, 2, 3, 4>(plan.piece_entries, [&](auto entries) {
    fill_short_lines_here<decltype(entries)::value>(plan, lines, count, state);
  });
}

#undef RECGEN_KERNEL_INLINE

#endif  // RECGEN_GENERATION_KERNELS_VECTOR_KERNEL_H_
