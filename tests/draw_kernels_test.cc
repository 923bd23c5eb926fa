// tests/draw_kernels_test.cc: every operation of every kernel the machine runs, against what a draw shows.
#include "generation/kernels/draw_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "generation/draw_text.h"
#include "generation/short_copy.h"

namespace {

// Keeps the order of built_kernels and drops those the processor cannot run, since calling one
// could stop the test program on an unknown instruction.
std::vector<draw_kernel> runnable_kernels() {
  std::vector<draw_kernel> kernels;
  for (std::size_t k = 0; k < built_kernel_count; ++k) {
    if (can_run(built_kernels[k])) kernels.push_back(built_kernels[k]);
  }
  return kernels;
}

// A fixed stream of 32-bit values, for start states and jumps.
struct value_stream {
  std::uint32_t state = 12345;
  std::uint32_t next() {
    // Arithmetic wraps at 32 bits. With an odd multiplier and increment the lowest bit of the
    // state simply alternates; folding in higher bits on return breaks that pattern, which
    // make_lanes needs when it picks a lane's kind by `& 1`.
    state = state * 1664525 + 1013904223;
    return state ^ (state >> 13);
  }
};

// The portable kernel's tables, every one laid.
struct all_tables {
  std::vector<std::uint64_t> five_digits = std::vector<std::uint64_t>(draw_count);
  std::vector<std::uint8_t> letters = std::vector<std::uint8_t>(draw_count);
  // One block of draw_count entries for each narrow table, all in a single vector; narrow_table_of
  // gives the block's number.
  std::vector<std::uint32_t> narrow = std::vector<std::uint32_t>(std::size_t{narrow_table_count} * draw_count);
  all_tables() {
    lay_five_digit_texts(five_digits.data());
    lay_letter_indexes(letters.data());
    for (int width = 1; width <= narrow_widths; ++width) {
      // A table belongs to a field width and the character its text starts from, so width 3 has
      // tables from 0, 1 and 2.
      for (int from = 0; from < width; ++from) {
        lay_narrow_texts(width, from,
                         narrow.data() + std::size_t{static_cast<unsigned>(narrow_table_of(width, from))} * draw_count);
      }
    }
  }
  // The view only points into these vectors, so it must not outlive the object.
  draw_tables view() const { return {five_digits.data(), letters.data(), narrow.data()}; }
};

const all_tables& tables() {
  // Laid on the first call and then shared by the tests, because filling every table for each case
  // would be repeated work.
  static const all_tables laid;
  return laid;
}

int draw_at(std::uint32_t multiplier, std::uint32_t increment, std::uint32_t state) {
  // Unsigned arithmetic wraps modulo 2^32, as the jump needs. The expected texts in the fill tests
  // come from this one-at-a-time path, apart from the kernels under test.
  return draw_of(multiplier * state + increment);
}

// What a lane shows: a letter run, or a whole number field `length` wide.
char lane_char(bool is_letters, int draw, int length, int k) {
  // A letter run repeats one letter over its whole length, so k matters only for a number.
  return is_letters ? letter_table[letter_index_of(draw)] : number_char_of(draw, length, k);
}

// Lines of '-' and CR LF, to be filled, and the lines expected.
struct lines_pair {
  int line_length;
  std::int64_t count;
  std::string got;
  std::string expected;
  // Both texts start as the same dashes, so a kernel that writes outside its columns but inside
  // the lines shows up as a difference.
  lines_pair(int length, std::int64_t lines)
      : line_length(length),
        count(lines),
        got(static_cast<std::size_t>(length * lines), '-'),
        expected(static_cast<std::size_t>(length * lines), '-') {}
  // Refers to the expected text only; a kernel writes to `got`.
  char& at(std::int64_t r, int column) { return expected[static_cast<std::size_t>(r * line_length + column)]; }
};

// Fails naming the kernel, the operation and the first line, column and
// lane (-1: none) that differ.
void expect_same_lines(const lines_pair& lines, draw_kernel kernel, const std::string& operation, int lane_offset,
                       int lane_length) {
  if (lines.got == lines.expected) return;
  // The texts have equal length and are known to differ here, so the search below stops before the
  // end.
  std::size_t at = 0;
  while (lines.got[at] == lines.expected[at]) ++at;
  const auto line = static_cast<std::int64_t>(at) / lines.line_length;
  const int column = static_cast<int>(at % static_cast<std::size_t>(lines.line_length));
  // With offset 3 and lanes 2 wide, column 8 is in lane (8 - 3) / 2 = 2. A column to the right of
  // the row gets a number past its last lane.
  const int lane = lane_length > 0 && column >= lane_offset ? (column - lane_offset) / lane_length : -1;
  ADD_FAILURE() << "kernel " << kernel_name(kernel) << ", " << operation << ": line " << line << " of " << lines.count
                << ", column " << column << ", lane " << lane << ": expected '" << lines.expected[at] << "', got '"
                << lines.got[at] << "'";
}

std::vector<std::uint32_t> start_states(std::int64_t count, value_stream* values) {
  std::vector<std::uint32_t> states(static_cast<std::size_t>(count) + 1);
  // The states are unrelated to each other, so a kernel that reads a neighbouring line's state is
  // very likely to show a wrong text.
  for (std::uint32_t& state : states) state = values->next();
  return states;
}

// Line counts around the vector widths, and a tile's worth.
const std::int64_t line_counts[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 100, 1000};

}  // namespace

namespace {

// Lists kernels whether or not the build holds them, unlike built_kernels.
constexpr draw_kernel every_kernel[] = {draw_kernel::portable, draw_kernel::vec128, draw_kernel::avx2};

bool is_built(draw_kernel kernel) {
  return std::find(built_kernels, built_kernels + built_kernel_count, kernel) != built_kernels + built_kernel_count;
}

// The kernel a default run must take on this processor, from what the
// processor reports and the build holds, written out kernel by kernel.
draw_kernel widest_kernel_here() {
#if defined(__x86_64__) || defined(__i386__)
  // Tested from widest to narrowest, so the first match is the answer. Build and processor are
  // asked separately because either can lack the kernel.
  if (is_built(draw_kernel::avx2) && __builtin_cpu_supports("avx2")) return draw_kernel::avx2;
  if (is_built(draw_kernel::vec128) && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1")) {
    return draw_kernel::vec128;
  }
#elif defined(__aarch64__)
  if (is_built(draw_kernel::vec128)) return draw_kernel::vec128;
#endif
  return draw_kernel::portable;
}

}  // namespace

TEST(DrawKernels, ADefaultRunTakesTheWidestKernelTheProcessorRuns) {
  // The 256-bit kernel with AVX2, else the 128-bit one with SSSE3 and
  // SSE4.1 (CI runs the tests on such a processor under qemu-x86_64) or on
  // aarch64, else the portable one.
  EXPECT_STREQ(kernel_name(widest_kernel_here()), kernel_name(choose_kernel(std::nullopt)));
  // Fatal on an empty list, because the index on the next line would wrap around below zero.
  ASSERT_GT(built_kernel_count, 0U);
  EXPECT_EQ(draw_kernel::portable, built_kernels[built_kernel_count - 1]);
  // A kernel asked for by name is taken even where a wider one could run.
  for (const draw_kernel kernel : runnable_kernels()) EXPECT_EQ(kernel, choose_kernel(kernel));
#if defined(__x86_64__) || defined(__i386__)
  // What each kernel needs of the processor, as the processor reports it.
  EXPECT_TRUE(can_run(draw_kernel::portable));
  EXPECT_EQ(is_built(draw_kernel::vec128) && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1"),
            can_run(draw_kernel::vec128));
  EXPECT_EQ(is_built(draw_kernel::avx2) && __builtin_cpu_supports("avx2"), can_run(draw_kernel::avx2));
#elif defined(__aarch64__)
  // On this processor being built is enough, so a kernel left out of the build must also report
  // that it cannot run.
  for (const draw_kernel kernel : every_kernel) EXPECT_EQ(is_built(kernel), can_run(kernel));
#endif
}

TEST(DrawKernels, EachKernelsWorkGoesToItsOwnFunctions) {
  // The operations send a kernel's work to the functions of the kernel
  // that kernel_reached names; a kernel the build leaves out stands for
  // the portable one, which can_run never lets a run take in its place.
  for (const draw_kernel kernel : every_kernel) {
    // Only the name of the kernel reached is compared and no lines are filled, so the loop can
    // include kernels this processor cannot run.
    EXPECT_STREQ(kernel_name(is_built(kernel) ? kernel : draw_kernel::portable), kernel_name(kernel_reached(kernel)))
        << "the work of kernel " << kernel_name(kernel);
  }
}

TEST(DrawKernels, LayLineStatesStepsOneRecordALine) {
  value_stream values;
  for (const draw_kernel kernel : runnable_kernels()) {
    for (std::int64_t count = 0; count <= 40; ++count) {
      random_jump record_jump;
      // The jump from one record to the next covers 1 to 5 draws, depending on the count: 7 lines
      // use 1 + 7 % 5 = 3.
      for (int step = 0; step < 1 + count % 5; ++step) record_jump = extend_jump(record_jump);
      random_jump line_jumps[9];
      // Entry r is r record jumps composed onto the default jump, so a kernel can reach up to
      // eight lines ahead in one step.
      for (int r = 1; r < 9; ++r) line_jumps[r] = compose_jumps(line_jumps[r - 1], record_jump);
      const std::uint32_t first = values.next();
      // The spare entries hold a marker. A write just past the last line changes the first of them
      // instead of leaving the vector, and the check at the end of the loop sees it.
      std::vector<std::uint32_t> states(static_cast<std::size_t>(count) + 8, 0xDEADBEEF);
      const std::uint32_t after = lay_line_states(kernel, first, line_jumps, count, states.data());
      std::uint32_t expected = first;
      // The expected state advances in the loop header, so after the loop it belongs to the line
      // after the last one, which is what the kernel must return. For a count of 0 that is `first`
      // itself.
      for (std::int64_t r = 0; r < count; ++r, expected = apply_jump(record_jump, expected)) {
        ASSERT_EQ(expected, states[static_cast<std::size_t>(r)])
            << "kernel " << kernel_name(kernel) << ", lay_line_states: line " << r << " of " << count;
      }
      ASSERT_EQ(expected, after) << "kernel " << kernel_name(kernel) << ", lay_line_states: the state after " << count;
      ASSERT_EQ(0xDEADBEEF, states[static_cast<std::size_t>(count)])
          << "kernel " << kernel_name(kernel) << " wrote past the lines";
    }
  }
}

TEST(DrawKernels, FillColumnShowsEachRunsText) {
  // Every kind of run, at offsets that leave it unaligned, over counts that
  // do not divide by 16 or 32.
  std::vector<column_run> runs;
  // The zero multipliers and increments in these runs are placeholders, replaced before each fill.
  // The lengths lie at and around powers of two, where a copy by whole blocks has to change its
  // method.
  for (const int length : {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 70}) {
    runs.push_back({0, 0, 3, length, run_text::letters, 0, 0, 0});
  }
  for (int width = 1; width <= narrow_widths; ++width) {
    for (int from = 0; from < width; ++from) {
      // Covers each piece of each narrow field. A field 3 wide gives six runs: three from
      // character 0, two from 1 and one from 2.
      for (int length = 1; from + length <= width; ++length) {
        runs.push_back({0, 0, 1, length, run_text::narrow_digits, 0, static_cast<std::int8_t>(from),
                        static_cast<std::int8_t>(width)});
      }
    }
  }
  for (int index = 0; index < draw_digits; ++index) {
    // Takes pieces of the five-digit text in the same way, so a run may start or stop inside the
    // digits.
    for (int length = 1; index + length <= draw_digits; ++length) {
      runs.push_back({0, 0, 2, length, run_text::five_digits, static_cast<std::int8_t>(index), 0, 0});
    }
  }
  // The index -3 stands for three zeros in front of the digits: columns 0 to 2 show '0' and column
  // 3 shows digit 0.
  runs.push_back({0, 0, 5, zeros_and_digits, run_text::five_digits, -3, 0, 0});
  value_stream values;
  for (const draw_kernel kernel : runnable_kernels()) {
    // Taken by copy, because the constants are overwritten for each count.
    for (column_run run : runs) {
      for (const std::int64_t count : line_counts) {
        // An odd multiplier is one-to-one modulo 2^32, so different states stay different after
        // the jump.
        run.multiplier = values.next() | 1;
        run.increment = values.next();
        // Three columns after the run, and those before its offset, must keep their dashes.
        const int line_length = run.record_offset + run.length + 3;
        lines_pair lines(line_length, count);
        const std::vector<std::uint32_t> states = start_states(count, &values);
        for (std::int64_t r = 0; r < count; ++r) {
          const int draw = draw_at(run.multiplier, run.increment, states[static_cast<std::size_t>(r)]);
          for (int k = 0; k < run.length; ++k) {
            char& c = lines.at(r, run.record_offset + k);
            switch (run.text) {
              case run_text::letters:
                c = letter_table[letter_index_of(draw)];
                break;
              case run_text::narrow_digits:
                // The digits come from the whole field's text. With width 3 and text_offset 1,
                // column 0 of the run shows the field's second character.
                c = number_char_of(draw, run.width, run.text_offset + k);
                break;
              case run_text::five_digits:
                // The run with zeros in front is recognised by its length; its k - 3 undoes the
                // index of -3, which must not be used as a subscript.
                c = run.length == zeros_and_digits
                        ? (k < 3 ? '0' : five_digits_of(draw)[static_cast<std::size_t>(k - 3)])
                        : five_digits_of(draw)[static_cast<std::size_t>(run.text_index) + static_cast<std::size_t>(k)];
                break;
            }
          }
        }
        fill_column(kernel, run, tables().view(), lines.got.data(), line_length, count, states.data());
        expect_same_lines(lines, kernel,
                          "fill_column of text " + std::to_string(static_cast<int>(run.text)) + ", length " +
                              std::to_string(run.length) + ", width " + std::to_string(run.width) + ", from " +
                              std::to_string(run.text_offset + run.text_index),
                          -1, 0);
        // A recorded difference does not end the test by itself. Stopping here keeps one fault
        // from being reported again for each later run and count.
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

namespace {

// Lanes side by side, `length` columns each from column `offset`: lane i's
// draw constants and kind, shared by every group or pair that covers it.
struct lane_row {
  int offset;
  int length;
  std::vector<std::uint32_t> multipliers;
  std::vector<std::uint32_t> increments;
  std::vector<bool> is_letters;
};

lane_row make_lanes(int offset, int length, int lanes, bool alternate, value_stream* values) {
  lane_row row{offset, length, {}, {}, {}};
  for (int i = 0; i < lanes; ++i) {
    row.multipliers.push_back(values->next() | 1);
    row.increments.push_back(values->next());
    // Alternating rows put letters in even lanes and numbers in odd ones, the order pair_of
    // depends on; other rows mix the kinds by chance.
    row.is_letters.push_back(alternate ? i % 2 == 0 : (values->next() & 1) != 0);
  }
  return row;
}

// The lines lanes [first, end) of `row` show.
void expect_lanes(const lane_row& row, int first, int end, const std::vector<std::uint32_t>& states,
                  lines_pair* lines) {
  for (std::int64_t r = 0; r < lines->count; ++r) {
    for (int i = first; i < end; ++i) {
      const auto lane = static_cast<std::size_t>(i);
      const int draw = draw_at(row.multipliers[lane], row.increments[lane], states[static_cast<std::size_t>(r)]);
      for (int k = 0; k < row.length; ++k) {
        // With offset 5 and lanes 2 wide, character 1 of lane 3 lands in column 5 + 3 * 2 + 1 =
        // 12. Where groups overlap, a lane is written twice with the same characters, because its
        // constants belong to the row and not to the group.
        lines->at(r, row.offset + i * row.length + k) = lane_char(row.is_letters[lane], draw, row.length, k);
      }
    }
  }
}

// The row must have row_group_size lanes from `first` on, as nothing here checks the end.
row_group group_of(const lane_row& row, int first) {
  row_group group{};
  group.record_offset = row.offset + first * row.length;
  group.length = row.length;
  for (int j = 0; j < row_group_size; ++j) {
    const auto lane = static_cast<std::size_t>(first) + static_cast<std::size_t>(j);
    group.multipliers[j] = row.multipliers[lane];
    group.increments[j] = row.increments[lane];
    // The kind is a mask of sixteen set or clear bits, not a 0 or 1 flag.
    group.is_letters[j] = row.is_letters[lane] ? 0xFFFF : 0;
  }
  return group;
}

// Lanes [first, first + 32) of a row whose kinds alternate.
row_pair pair_of(const lane_row& row, int first) {
  row_pair pair{};
  pair.record_offset = row.offset + first * row.length;
  pair.length = row.length;
  // Only the first lane's kind is read; the rest follow from the alternation.
  pair.letters_first = row.is_letters[static_cast<std::size_t>(first)];
  for (int k = 0; k < row_group_size; ++k) {
    // Lanes are sorted by kind while keeping their order. If the pair starts at lane 13, a number,
    // then k = 0 takes letter lane 14 and number lane 13, and k = 1 takes lanes 16 and 15.
    const int letter_lane = first + 2 * k + (pair.letters_first ? 0 : 1);
    const int number_lane = first + 2 * k + (pair.letters_first ? 1 : 0);
    const auto letter = static_cast<std::size_t>(letter_lane);
    const auto number = static_cast<std::size_t>(number_lane);
    pair.letter_multipliers[k] = row.multipliers[letter];
    pair.letter_increments[k] = row.increments[letter];
    pair.number_multipliers[k] = row.multipliers[number];
    pair.number_increments[k] = row.increments[number];
  }
  return pair;
}

// Groups or pairs over a row of lanes: their first lanes, the last ones
// overlapping those before them.
struct lane_case {
  int offset;
  int lanes;
  std::vector<int> firsts;
};

}  // namespace

TEST(DrawKernels, FillRowGroupsShowsEveryLane) {
  // Each last group ends at the row's last lane, such as 5 + 16 = 21, and overlaps the one before
  // where the lanes do not divide by 16. In the last case no group covers lane 0, so it must stay
  // as dashes.
  const lane_case cases[] = {{0, 16, {0}}, {3, 32, {0, 16}}, {1, 21, {0, 5}}, {7, 40, {0, 16, 24}}, {2, 17, {1}}};
  value_stream values;
  for (const draw_kernel kernel : runnable_kernels()) {
    for (const lane_case& c : cases) {
      for (const int length : {1, 2}) {
        for (const std::int64_t count : line_counts) {
          const lane_row row = make_lanes(c.offset, length, c.lanes, false, &values);
          // One-column groups stand before two-column ones, as a plan lists them.
          const lane_row wide = make_lanes(c.offset + c.lanes * length + 1, 2, 16, false, &values);
          std::vector<row_group> groups;
          for (const int first : c.firsts) groups.push_back(group_of(row, first));
          groups.push_back(group_of(wide, 0));
          // Two spare columns end the line. For offset 3 and 32 lanes one column wide, the wide
          // row starts at 36 and the line is 36 + 32 + 2 = 70 long.
          const int line_length = wide.offset + 16 * 2 + 2;
          lines_pair lines(line_length, count);
          const std::vector<std::uint32_t> states = start_states(count, &values);
          // Only lanes covered by a group are expected to show text.
          for (const int first : c.firsts) expect_lanes(row, first, first + row_group_size, states, &lines);
          expect_lanes(wide, 0, 16, states, &lines);
          fill_row_groups(kernel, groups.data(), groups.size(), tables().view(), lines.got.data(), line_length, count,
                          states.data());
          expect_same_lines(lines, kernel, "fill_row_groups " + std::to_string(length) + " wide", row.offset, length);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

TEST(DrawKernels, FillRowPairsShowsEveryLane) {
  // Firsts 13 and 1 are odd, so those pairs begin with a number lane; the even ones begin with a
  // letter. The last pair again ends at the last lane, as in 38 + 32 = 70.
  const lane_case cases[] = {{0, 32, {0}}, {5, 64, {0, 32}}, {1, 45, {0, 13}}, {2, 33, {1}}, {4, 70, {0, 32, 38}}};
  value_stream values;
  for (const draw_kernel kernel : runnable_kernels()) {
    for (const lane_case& c : cases) {
      for (const int length : {1, 2}) {
        for (const std::int64_t count : line_counts) {
          // The kinds must alternate here, because a pair stores no kind for each lane.
          const lane_row row = make_lanes(c.offset, length, c.lanes, true, &values);
          std::vector<row_pair> pairs;
          for (const int first : c.firsts) pairs.push_back(pair_of(row, first));
          const int line_length = c.offset + c.lanes * length + 2;
          lines_pair lines(line_length, count);
          const std::vector<std::uint32_t> states = start_states(count, &values);
          for (const int first : c.firsts) expect_lanes(row, first, first + row_pair_size, states, &lines);
          fill_row_pairs(kernel, pairs.data(), pairs.size(), tables().view(), lines.got.data(), line_length, count,
                         states.data());
          expect_same_lines(lines, kernel, "fill_row_pairs " + std::to_string(length) + " wide", row.offset, length);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

TEST(DrawKernels, FillShortLinesBuildsThePlannedLines) {
  struct short_case {
    int line_length;
    std::vector<short_line_column> columns;  // multipliers and increments set below
  };
  using t = short_text;
  // Each line length includes the CR LF, so 5 means three columns of text. The number before the
  // kind is the first character shown: two_digits from 1 shows only the second digit, and
  // five_digits from 2 with length 3 shows the last three.
  const short_case cases[] = {
      {5, {{0, 0, 0, 1, 0, t::letter}, {0, 0, 1, 1, 0, t::one_digit}, {0, 0, 2, 1, 0, t::letter}}},
      {4, {{0, 0, 0, 1, 0, t::letter}, {0, 0, 1, 1, 0, t::one_digit}}},
      {12, {{0, 0, 0, 1, 0, t::letter}, {0, 0, 1, 5, 0, t::five_digits}, {0, 0, 6, 1, 0, t::letter}}},
      {10,
       {{0, 0, 0, 2, 0, t::letter},
        {0, 0, 2, 2, 0, t::two_digits},
        {0, 0, 4, 2, 0, t::letter},
        {0, 0, 6, 2, 0, t::two_digits}}},
      {5, {{0, 0, 0, 1, 0, t::letter}, {0, 0, 1, 1, 1, t::two_digits}, {0, 0, 2, 1, 0, t::letter}}},
      {9, {{0, 0, 0, 3, 0, t::letter}, {0, 0, 3, 1, 0, t::one_digit}, {0, 0, 4, 3, 0, t::letter}}},
      {32,
       {{0, 0, 0, 6, 0, t::letter},
        {0, 0, 6, 3, 2, t::five_digits},
        {0, 0, 12, 1, 0, t::letter},
        {0, 0, 13, 2, 0, t::two_digits},
        {0, 0, 15, 1, 0, t::letter},
        {0, 0, 16, 1, 0, t::one_digit},
        {0, 0, 17, 5, 0, t::letter},
        {0, 0, 22, 1, 0, t::one_digit},
        {0, 0, 23, 2, 3, t::five_digits}}},
  };
  value_stream values;
  for (const draw_kernel kernel : runnable_kernels()) {
    for (const short_case& c : cases) {
      // Copied so that each kernel sets fresh constants without touching the case table.
      std::vector<short_line_column> columns = c.columns;
      for (short_line_column& column : columns) {
        column.multiplier = values.next() | 1;
        column.increment = values.next();
      }
      // The template is two short of the line length, leaving room for the CR LF. Columns without
      // a run must come through unchanged, such as 9 to 11 in the 32-long case.
      std::string line(static_cast<std::size_t>(c.line_length - 2), '-');
      line[1] = '0';  // characters that no run changes stay
      line += "\r\n";
      random_jump record_jump;
      for (int step = 0; step < 3; ++step) record_jump = extend_jump(record_jump);
      short_line_plan plan;
      // Fatal if the planner refuses, since there would be no plan to fill from. One plan then
      // serves all the line counts.
      ASSERT_TRUE(plan_short_lines(columns.data(), static_cast<int>(columns.size()), line.data(), c.line_length,
                                   record_jump, &plan));
      for (const std::int64_t count : line_counts) {
        lines_pair lines(c.line_length, count);
        const std::uint32_t first = values.next();
        std::uint32_t state = first;
        // The state moves on by one record, here three draws, for each line. After the loop it is
        // the state of the next line, to compare with what the kernel leaves.
        for (std::int64_t r = 0; r < count; ++r, state = apply_jump(record_jump, state)) {
          for (int k = 0; k < c.line_length; ++k) lines.at(r, k) = line[static_cast<std::size_t>(k)];
          for (const short_line_column& column : columns) {
            // One draw serves the whole column; its characters differ only by their place in the
            // text.
            const int draw = draw_at(column.multiplier, column.increment, state);
            for (int k = 0; k < column.length; ++k) {
              char& ch = lines.at(r, column.record_offset + k);
              switch (column.text) {
                case t::letter:
                  ch = letter_table[letter_index_of(draw)];
                  break;
                case t::one_digit:
                  ch = number_char_of(draw, 1, 0);
                  break;
                case t::two_digits:
                  ch = number_char_of(draw, 2, column.first_char + k);
                  break;
                case t::five_digits:
                  ch = five_digits_of(draw)[static_cast<std::size_t>(column.first_char) + static_cast<std::size_t>(k)];
                  break;
              }
            }
          }
        }
        // The kernel gets a copy of the starting state and must move it past the lines it wrote,
        // so that a later call could go on from there.
        std::uint32_t kernel_state = first;
        fill_short_lines(kernel, plan, lines.got.data(), count, &kernel_state);
        expect_same_lines(lines, kernel, "fill_short_lines " + std::to_string(c.line_length) + " long", -1, 0);
        EXPECT_EQ(state, kernel_state) << "kernel " << kernel_name(kernel) << ", fill_short_lines: the state after "
                                       << count << " lines";
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}
