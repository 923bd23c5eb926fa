// generation/kernels/portable.cc: the portable kernel, every operation in plain code, from tables of each draw's text.
#include <algorithm>
#include <cstring>

#include "generation/draw_text.h"
#include "generation/kernels/kernel_operations.h"
#include "generation/kernels/run_stores.h"
#include "generation/short_copy.h"

// Lays lookup tables that hold the text of each draw, then writes random columns into lines of
// text from them. In fill_column, fill_row_groups and fill_row_pairs, a line's start state becomes
// a draw through a column's multiplier and increment, and the draw indexes a table. The states are
// laid beforehand, one per line, by lay_line_states, and those three only read them.
// fill_short_lines instead carries a single state along by itself and makes its texts from the
// draws directly, sixteen lines at a time. The tables must be laid before a fill reads them.
void lay_five_digit_texts(std::uint64_t* texts) {
  for (int draw = 0; draw < draw_count; ++draw) {
    const auto digits = five_digits_of(draw);
    std::uint64_t text = 0;
    for (int k = 0; k < draw_digits; ++k) {
      // Character k lands in bits 8k to 8k + 7, so the first digit is the lowest byte and a right
      // shift by 8 drops it. fill_five_digits relies on this order.
      text |= std::uint64_t{static_cast<std::uint8_t>(digits[static_cast<std::size_t>(k)])} << (8 * k);
    }
    texts[draw] = text;
  }
}

void lay_letter_indexes(std::uint8_t* letters) {
  for (int draw = 0; draw < draw_count; ++draw) letters[draw] = static_cast<std::uint8_t>(letter_index_of(draw));
}

// Each table belongs to one pair of width and from, and needs room for draw_count entries. The
// characters laid, width - from of them, must not exceed four.
void lay_narrow_texts(int width, int from, std::uint32_t* texts) {
  for (int draw = 0; draw < draw_count; ++draw) {
    const auto digits = five_digits_of(draw);
    const int digit_count = digit_count_of(draw);
    char text[4] = {};
    for (int j = 0; j < width - from; ++j) text[j] = number_char_from(digits, digit_count, width, from + j);
    // Copying bytes keeps the characters in memory order on any processor, and fill_narrow_digits
    // copies them out the same way.
    std::memcpy(&texts[draw], text, sizeof text);
  }
}

namespace portable_kernel {

namespace {

// Unsigned arithmetic wraps modulo 2^32, so one multiply and one add reach the run's draw from the
// line's start state, however far apart they are.
int draw_at(std::uint32_t multiplier, std::uint32_t increment, std::uint32_t state) {
  return draw_of(multiplier * state + increment);
}

const std::uint32_t* narrow_table(const draw_tables& tables, int width, int from) {
  return tables.narrow_texts + static_cast<std::size_t>(narrow_table_of(width, from)) * draw_count;
}

// Each loop fills one run of columns in every line; what varies per line is
// only its draw. The run is copied into locals first: the stores through
// char* could alias it, and would make the compiler reload it.
void fill_letters(column_run run, const draw_tables& tables, char* line, int line_length, std::int64_t count,
                  const std::uint32_t* states) {
  const std::uint8_t* letters = tables.letters;
  with_letter_store(run.length, [&](auto store) {
    for (std::int64_t r = 0; r < count; ++r, line += line_length) {
      store(line, letter_rows[letters[draw_at(run.multiplier, run.increment, states[r])]].data());
    }
  });
}

void fill_five_digits(column_run run, const draw_tables& tables, char* line, int line_length, std::int64_t count,
                      const std::uint32_t* states) {
  const std::uint64_t* texts = tables.five_digits;
  // This length has its own form, built from all five digits, so text_index plays no part in it.
  if (run.length == zeros_and_digits) {
    for (std::int64_t r = 0; r < count; ++r, line += line_length) {
      store_low_bytes<zeros_and_digits>(line,
                                        with_three_zeros(texts[draw_at(run.multiplier, run.increment, states[r])]));
    }
    return;
  }
  // With text_index 2 the shift is 16, which brings the third digit to the lowest byte; a run of
  // length 3 then stores the last three digits.
  const int shift = 8 * run.text_index;
  with_constant<5, 1, 2, 3, 4>(run.length, [&](auto length) {
    for (std::int64_t r = 0; r < count; ++r, line += line_length) {
      store_low_bytes<decltype(length)::value>(line, texts[draw_at(run.multiplier, run.increment, states[r])] >> shift);
    }
  });
}

void fill_narrow_digits(column_run run, const draw_tables& tables, char* line, int line_length, std::int64_t count,
                        const std::uint32_t* states) {
  // The table chosen already starts at text_offset, so the texts need no shift here.
  const std::uint32_t* texts = narrow_table(tables, run.width, run.text_offset);
  with_constant<4, 1, 2, 3>(run.length, [&](auto length) {
    for (std::int64_t r = 0; r < count; ++r, line += line_length) {
      std::memcpy(line, &texts[draw_at(run.multiplier, run.increment, states[r])], decltype(length)::value);
    }
  });
}

// One lane of `Length` columns at dst, a letter run or a whole number field.
template <int Length>
void fill_lane(char* dst, bool is_letters, int draw, const draw_tables& tables, const std::uint32_t* numbers) {
  if (is_letters) {
    std::memset(dst, letter_table[tables.letters[draw]], Length);
  } else {
    std::memcpy(dst, &numbers[draw], Length);
  }
}

// Every group passed must have lanes of exactly Length columns, because the number table and the
// step between lanes are fixed for the whole call. fill_row_groups splits its groups to ensure
// this.
template <int Length>
void fill_groups_in_line(const row_group* groups, std::size_t group_count, const draw_tables& tables, char* line,
                         std::uint32_t state) {
  const std::uint32_t* numbers = narrow_table(tables, Length, 0);
  for (std::size_t g = 0; g < group_count; ++g) {
    const row_group& group = groups[g];
    char* dst = line + group.record_offset;
    for (int j = 0; j < row_group_size; ++j, dst += Length) {
      fill_lane<Length>(dst, group.is_letters[j] != 0, draw_at(group.multipliers[j], group.increments[j], state),
                        tables, numbers);
    }
  }
}

template <int Length>
void fill_pair_in_line(const row_pair& pair, const draw_tables& tables, char* line, std::uint32_t state) {
  const std::uint32_t* numbers = narrow_table(tables, Length, 0);
  char* dst = line + pair.record_offset;
  for (int k = 0; k < row_group_size; ++k) {
    // Letters and numbers alternate. For k = 1 with letters first, the letter takes lane 2 and the
    // number lane 3, at bytes 4 and 6 when Length is 2; otherwise the two swap.
    const std::ptrdiff_t letter_lane = 2 * k + (pair.letters_first ? 0 : 1);
    const std::ptrdiff_t number_lane = 2 * k + (pair.letters_first ? 1 : 0);
    char* const letter = dst + Length * letter_lane;
    char* const number = dst + Length * number_lane;
    fill_lane<Length>(letter, true, draw_at(pair.letter_multipliers[k], pair.letter_increments[k], state), tables,
                      numbers);
    fill_lane<Length>(number, false, draw_at(pair.number_multipliers[k], pair.number_increments[k], state), tables,
                      numbers);
  }
}

// The bytes a short line's run puts into its registers of texts for line r
// (see short_lines.cc), in `sources`, 16 bytes a register.
void lay_short_texts(const short_line_plan::run& run, int r, int draw, std::uint8_t* sources) {
  std::uint8_t* const texts = sources + std::ptrdiff_t{16} * run.first_source;
  switch (run.text) {
    case short_text::letter:
      texts[r] = static_cast<std::uint8_t>(letter_table[letter_index_of(draw)]);
      break;
    case short_text::one_digit:
      texts[r] = static_cast<std::uint8_t>(number_char_of(draw, 1, 0));
      break;
    case short_text::two_digits:
      for (int k = 0; k < 2; ++k)
        texts[16 * (r / 8) + 2 * (r % 8) + k] = static_cast<std::uint8_t>(number_char_of(draw, 2, k));
      break;
    case short_text::five_digits: {
      const auto digits = five_digits_of(draw);
      for (int k = 0; k < draw_digits; ++k)
        texts[16 * (r / 2) + 8 * (r % 2) + k] = static_cast<std::uint8_t>(digits[static_cast<std::size_t>(k)]);
      break;
    }
  }
}

}  // namespace

// Returns the start state of the line after the last one, from which a following call can go on;
// with a count of zero that is `first` itself.
std::uint32_t lay_line_states(tag /*kernel*/, std::uint32_t first, const random_jump* line_jumps, std::int64_t count,
                              std::uint32_t* states) {
  // Four chains side by side, each four lines apart, so that the
  // multiplications overlap instead of waiting on each other.
  constexpr std::int64_t chains = 4;
  std::uint32_t state = first;
  for (std::int64_t r = 0; r < std::min(count, chains); ++r) {
    states[r] = state;
    state = apply_jump(line_jumps[1], state);
  }
  for (std::int64_t r = chains; r < count; ++r) states[r] = apply_jump(line_jumps[chains], states[r - chains]);
  return count <= chains ? state : apply_jump(line_jumps[1], states[count - 1]);
}

void fill_column(tag /*kernel*/, const column_run& run, const draw_tables& tables, char* lines, int line_length,
                 std::int64_t count, const std::uint32_t* states) {
  char* const line = lines + run.record_offset;
  switch (run.text) {
    case run_text::letters:
      return fill_letters(run, tables, line, line_length, count, states);
    case run_text::narrow_digits:
      return fill_narrow_digits(run, tables, line, line_length, count, states);
    case run_text::five_digits:
      return fill_five_digits(run, tables, line, line_length, count, states);
  }
}

void fill_row_groups(tag /*kernel*/, const row_group* groups, std::size_t group_count, const draw_tables& tables,
                     char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  for (std::int64_t r = 0; r < count; ++r) {
    char* line = lines + r * line_length;
    std::size_t g = 0;
    // Neighbouring groups of equal length go out in one call: lengths 1, 1, 2 make two calls. Any
    // length other than 1 is filled as 2, so no others may occur.
    while (g < group_count) {
      std::size_t end = g;
      while (end < group_count && groups[end].length == groups[g].length) ++end;
      if (groups[g].length == 1) {
        fill_groups_in_line<1>(groups + g, end - g, tables, line, states[r]);
      } else {
        fill_groups_in_line<2>(groups + g, end - g, tables, line, states[r]);
      }
      g = end;
    }
  }
}

void fill_row_pairs(tag /*kernel*/, const row_pair* pairs, std::size_t pair_count, const draw_tables& tables,
                    char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  for (std::int64_t r = 0; r < count; ++r) {
    char* line = lines + r * line_length;
    for (std::size_t p = 0; p < pair_count; ++p) {
      if (pairs[p].length == 1) {
        fill_pair_in_line<1>(pairs[p], tables, line, states[r]);
      } else {
        fill_pair_in_line<2>(pairs[p], tables, line, states[r]);
      }
    }
  }
}

// Leaves in *state the start state of the line after the last one written, and leaves it unchanged
// when count is zero.
void fill_short_lines(tag /*kernel*/, const short_line_plan& plan, char* lines, std::int64_t count,
                      std::uint32_t* state) {
  const int line_length = plan.line_length;
  std::uint8_t sources[short_line_sources * 16] = {};
  char out[short_line_bytes * 16];
  for (std::int64_t r = 0; r < count; r += 16) {
    for (int i = 0; i < plan.run_count; ++i) {
      const short_line_plan::run& run = plan.runs[i];
      // All sixteen lines are computed even when fewer remain, since the plan's pieces cross line
      // boundaries. *state stays fixed until the batch is stored, as each line's state is derived
      // from it.
      for (int line = 0; line < 16; ++line) {
        const std::uint32_t line_state = plan.line_multipliers[line] * *state + plan.line_increments[line];
        lay_short_texts(run, line, draw_at(run.multiplier, run.increment, line_state), sources);
      }
    }
    // Each piece of 16 bytes: its constants, and each entry's bytes picked
    // from a register of texts as a byte shuffle picks them.
    for (int piece = 0; piece < line_length; ++piece) {
      for (int b = 0; b < 16; ++b) {
        // plan_short_lines puts a zero byte wherever a run supplies the character, so the picked
        // byte can simply be ORed in.
        auto byte = static_cast<std::uint8_t>(plan.constants[16 * piece + b]);
        for (int e = piece * plan.piece_entries; e < (piece + 1) * plan.piece_entries; ++e) {
          const std::uint8_t pick = plan.entry_masks[e][b];
          // A set high bit picks nothing. Otherwise the low four bits select a byte in the
          // register: offset 48 with pick 0x06 reads sources[54].
          if ((pick & 0x80) == 0) byte |= sources[plan.entry_offsets[e] + (pick & 0x0F)];
        }
        out[16 * piece + b] = static_cast<char>(byte);
      }
    }
    // For 40 lines the batches store 16, 16 and 8, so nothing is written past the last line. A
    // full batch needs its own jump below because line_multipliers ends at index 15.
    const std::int64_t lines_here = std::min<std::int64_t>(16, count - r);
    std::memcpy(lines + r * line_length, out, static_cast<std::size_t>(lines_here * line_length));
    *state = lines_here == 16 ? plan.sixteen_multiplier * *state + plan.sixteen_increment
                              : plan.line_multipliers[lines_here] * *state + plan.line_increments[lines_here];
  }
}

}  // namespace portable_kernel
