// tests/generation_run_test.cc: a run's blocks against a plain model, over many layouts.
#include "generation/generation_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "command_line/field_list.h"
#include "command_line/run_settings.h"
#include "tests/reference_records.h"
#include "tests/test_support.h"

namespace {

struct writer_case {
  int record_length;
  std::vector<field_spec> fields;
  bool random_mode;
  std::int64_t first;
  std::int64_t count;
  std::int64_t block_bytes;
  std::optional<draw_kernel> kernel = std::nullopt;  // none: the one a run of recgen takes
};

std::string describe(const writer_case& c) {
  std::ostringstream text;
  text << "-l" << c.record_length << (c.random_mode ? " -r" : "");
  for (const field_spec& f : c.fields) text << ' ' << f.offset + 1 << ':' << f.width;
  text << " first " << c.first << " count " << c.count << " block " << c.block_bytes;
  if (c.random_mode) text << " kernel " << (c.kernel ? kernel_name(*c.kernel) : "chosen");
  return text.str();
}

// How the test takes a run's blocks.
enum class taking : std::uint8_t {
  in_turn,        // next_block, one block after another
  laying_thread,  // write_run_blocks, a second thread laying out each next block in a second buffer
  in_lanes,       // write_run_blocks, two threads each laying out and writing every other block
};

writing_threads threads_of(taking how) {
  return how == taking::in_lanes ? writing_threads::either : writing_threads::caller;
}

const taking every_taking[] = {taking::in_turn, taking::laying_thread, taking::in_lanes};

const char* name_of(taking how) {
  switch (how) {
    case taking::in_turn:
      return "in turn";
    case taking::laying_thread:
      return "beside the write";
    case taking::in_lanes:
      return "in lanes";
  }
  return "?";
}

struct gathered_blocks {
  std::string records;
  std::int64_t next_first = 0;  // the first record the next block must start at
  std::int64_t line_length = 0;
  std::int64_t calls = 0;
  std::int64_t failing_call = -1;  // the write that fails; -1: none
};

bool gather_block(void* context, const record_block& block) {
  auto* const gathered = static_cast<gathered_blocks*>(context);
  EXPECT_EQ(gathered->next_first, block.first_record);
  EXPECT_GT(block.record_count, 0);
  EXPECT_EQ(static_cast<std::size_t>(block.record_count * gathered->line_length), block.size);
  gathered->next_first += block.record_count;
  if (gathered->calls++ == gathered->failing_call) return false;
  gathered->records.append(block.data, block.size);
  return true;
}

struct case_settings {
  run_settings settings;
  explicit case_settings(const writer_case& c) {
    settings.record_length = static_cast<std::int16_t>(c.record_length);
    settings.random_mode = c.random_mode;
    settings.record_count = static_cast<std::int32_t>(c.count);
    field_list_init(&settings.fields);
    // The list holds each entry until field_list_release.
    for (const field_spec& f : c.fields) {  // NOLINT(clang-analyzer-unix.Malloc)
      auto* entry = static_cast<field_spec*>(std::malloc(sizeof(field_spec)));
      *entry = f;
      field_list_append(&settings.fields, entry);
    }
  }
  case_settings(const case_settings&) = delete;
  case_settings& operator=(const case_settings&) = delete;
  ~case_settings() { field_list_release(&settings.fields); }
};

// The records of the case, gathered from the run's blocks in memory.
std::string written_file(const writer_case& c, int* status, taking how = taking::in_turn) {
  const case_settings given(c);
  generation_run run;
  run_failure failure;
  run_shape shape{c.first, c.block_bytes, c.kernel};
  shape.beside = how != taking::in_turn ? beside_the_write::always : beside_the_write::never;
  *status = prepare_run(given.settings, &run, &failure, shape) ? 0 : failure.status;
  gathered_blocks gathered;
  gathered.next_first = c.first;
  gathered.line_length = c.record_length + 2;
  switch (how) {
    case taking::in_turn:
      for (record_block block = next_block(&run); block.record_count > 0; block = next_block(&run)) {
        gather_block(&gathered, block);
      }
      break;
    case taking::laying_thread:
    case taking::in_lanes:
      EXPECT_TRUE(write_run_blocks(&run, {gather_block, &gathered, threads_of(how)}));
      break;
  }
  return gathered.records;
}

// The draw kernels this build holds and this machine can run. Each must
// give the same bytes.
std::vector<draw_kernel> runnable_kernels() {
  std::vector<draw_kernel> kernels;
  for (std::size_t k = 0; k < built_kernel_count; ++k) {
    if (can_run(built_kernels[k])) kernels.push_back(built_kernels[k]);
  }
  return kernels;
}

void expect_kernel_matches_reference(const writer_case& c, taking how) {
  SCOPED_TRACE(describe(c));
  int status = -1;
  const std::string file = written_file(c, &status, how);
  EXPECT_EQ(0, status);
  const std::string expected = reference_records(c.record_length, c.fields, c.random_mode, c.first, c.count);
  ASSERT_EQ(expected.size(), file.size());
  if (expected != file) {
    std::size_t at = 0;
    while (expected[at] == file[at]) ++at;
    const std::size_t line_length = static_cast<std::size_t>(c.record_length) + 2;
    const std::size_t from = at - at % line_length + std::min(at % line_length, line_length - 1) / 60 * 60;
    FAIL() << "first difference in line " << at / line_length << ", column " << at % line_length + 1 << ": expected "
           << expected.substr(from, 60) << " got " << file.substr(from, 60);
  }
}

// Every way of taking the blocks: beside the write and in lanes, each of
// two buffers keeps its own lines and is advanced by two blocks at each
// turn.
void expect_kernel_matches_reference(const writer_case& c) {
  for (const taking how : every_taking) {
    SCOPED_TRACE(name_of(how));
    expect_kernel_matches_reference(c, how);
  }
}

// In random mode, with each kernel the machine can run.
void expect_matches_reference(writer_case c) {
  if (!c.random_mode) return expect_kernel_matches_reference(c);
  for (const draw_kernel kernel : runnable_kernels()) {
    c.kernel = kernel;
    expect_kernel_matches_reference(c);
  }
}

std::vector<field_spec> random_fields(std::mt19937_64& rng, int record_length) {
  std::vector<field_spec> fields(std::uniform_int_distribution<int>(0, 7)(rng));
  for (field_spec& f : fields) {
    f.offset = static_cast<std::int16_t>(std::uniform_int_distribution<int>(0, record_length)(rng));
    const int room = std::min(99, record_length - f.offset);
    // Many narrow fields, some as wide as they may be, a few of width 0.
    const int pick = std::uniform_int_distribution<int>(0, 9)(rng);
    f.width = static_cast<std::int16_t>(pick == 0   ? 0
                                        : pick == 1 ? room
                                                    : std::uniform_int_distribution<int>(0, std::min(room, 12))(rng));
  }
  return fields;
}

}  // namespace

TEST(GenerationRun, MatchesThePlainModelOverRandomLayouts) {
  std::mt19937_64 rng(20261222);
  const int lengths[] = {1, 2, 5, 8, 9, 10, 11, 12, 17, 30, 80, 99, 100, 130, 250};
  const std::int64_t starts[] = {0, 1, 7, 95, 990, 9990, 99990, 999990, 9999990, 99999990, 999999990, 2147481000};
  const std::int64_t blocks[] = {1, 13, 64, 200, 1000, 5000, 40000, 1 << 20};
  for (int n = 0; n < 400; ++n) {
    writer_case c;
    c.record_length = lengths[std::uniform_int_distribution<std::size_t>(0, std::size(lengths) - 1)(rng)];
    c.fields = n % 5 == 0 ? std::vector<field_spec>{} : random_fields(rng, c.record_length);
    c.random_mode = n % 3 == 0;
    c.first = starts[std::uniform_int_distribution<std::size_t>(0, std::size(starts) - 1)(rng)] +
              std::uniform_int_distribution<int>(-5, 5)(rng);
    c.first = std::max<std::int64_t>(c.first, 0);
    c.count = std::uniform_int_distribution<int>(0, 2500)(rng);
    c.block_bytes = blocks[std::uniform_int_distribution<std::size_t>(0, std::size(blocks) - 1)(rng)];
    expect_matches_reference(c);
    if (HasFailure()) return;
  }
}

TEST(GenerationRun, KeepsLinesWholeAcrossTheTenDigitStep) {
  struct row {
    int record_length;
    std::int64_t first;
    std::vector<std::string> lines;
  };
  const row rows[] = {
      {5, 999999998, {"99999", "99999", "10000", "10000"}},
      {12, 999999998, {"999999998---", "999999999---", "100000000---", "100000000---"}},
      {9, 999999999, {"999999999", "100000000", "100000000", "100000000"}},
      {5, 1234567890, {"12345", "12345", "12345", "12345"}},
  };
  for (const row& r : rows) {
    for (const std::int64_t block : {1, 24, 1 << 20}) {
      writer_case c{r.record_length, {}, false, r.first, 4, block};
      SCOPED_TRACE(describe(c));
      int status = -1;
      EXPECT_EQ(crlf_lines(r.lines), written_file(c, &status));
      EXPECT_EQ(0, status);
    }
  }
}

TEST(GenerationRun, NumberFieldsShowLeadingDigitsOfLongNumbers) {
  // Widths under, at and over the number's digits, across 9 to 10 digits.
  for (const std::int64_t block : {1, 100, 1 << 20}) {
    writer_case c{24, {{0, 2}, {2, 2}, {4, 1}, {5, 9}, {14, 0}, {14, 10}}, false, 999999990, 30, block};
    expect_matches_reference(c);
  }
}

TEST(GenerationRun, LongRecordsAndWideFieldsMatchTheModel) {
  const std::vector<field_spec> wide = {{0, 99}, {99, 99}, {32668, 99}, {32600, 99}};
  for (const bool random_mode : {false, true}) {
    expect_matches_reference({32767, wide, random_mode, 0, 60, 1 << 20});
    expect_matches_reference({32767, {}, random_mode, 999999990, 30, 1 << 20});
    expect_matches_reference({99, {{0, 0}, {0, 99}}, random_mode, 999999990, 40, 1000});
  }
}

TEST(GenerationRun, NarrowNumberFieldsFollowTheDigitCountAcrossBlocks) {
  // A number field narrower than the numbers shows other places once they
  // gain a digit. Blocks of 200 records (k = 2) and of 2000 (k = 3), and
  // digit-count steps near block boundaries, where a block can't simply be
  // advanced from the one before.
  for (const int width : {1, 2, 3, 4}) {
    const std::vector<field_spec> fields = {{0, 0}, {0, static_cast<std::int16_t>(width)}};
    for (const std::int64_t block_bytes : {2400, 24000}) {
      for (std::int64_t power = 10; power <= 1000000; power *= 10) {
        for (const std::int64_t before : {5, 195, 200, 205, 395, 400, 405, 1995, 2000, 2005, 3995, 4000, 4005}) {
          expect_matches_reference({12, fields, false, std::max<std::int64_t>(0, power - before), 3000, block_bytes});
          if (HasFailure()) return;
        }
      }
    }
  }
}

namespace {

// `count` fields of `width` columns side by side from column 1.
std::vector<field_spec> side_by_side(int count, int width) {
  std::vector<field_spec> fields;
  fields.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k)
    fields.push_back({static_cast<std::int16_t>(k * width), static_cast<std::int16_t>(width)});
  return fields;
}

}  // namespace

TEST(GenerationRun, NarrowFieldsSideBySideChangeOnlyWhereTheNumberChanges) {
  // Letters and narrow numbers side by side: a line rewrites only the places
  // that changed since its last block, up to where the carry reaches, and a
  // block built from scratch copies lines a letter period back. Blocks of
  // one period up to many; starts just before digit-count steps and carries.
  struct layout_case {
    int record_length;
    std::vector<field_spec> fields;
  };
  const layout_case layouts[] = {
      {1, {}},
      {2, {}},
      {3, {{0, 1}, {1, 1}, {2, 1}}},
      {4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {40, side_by_side(20, 2)},
      {45, side_by_side(15, 3)},
      {24, {{0, 1}, {1, 1}, {2, 2}, {4, 3}, {7, 2}, {9, 5}, {14, 1}, {15, 9}}},
  };
  const std::int64_t starts[] = {0, 90, 985, 9890, 99000, 999740, 99999000};
  const std::int64_t blocks[] = {1, 250, 3000, 40000, 1 << 20};
  for (const layout_case& l : layouts) {
    for (const std::int64_t first : starts) {
      for (const std::int64_t block : blocks) {
        expect_matches_reference({l.record_length, l.fields, false, first, 2600, block});
        if (HasFailure()) return;
      }
    }
  }
}

TEST(GenerationRun, RecordsOf32767OneColumnFieldsMatchTheModel) {
  const std::vector<field_spec> fields = side_by_side(32767, 1);
  for (const bool random_mode : {false, true}) {
    for (const std::int64_t first : {0, 980, 9950}) {
      expect_matches_reference({32767, fields, random_mode, first, 120, 1 << 21});
    }
  }
}

TEST(GenerationRun, RandomFieldsGiveTheSameBytesOnEveryKernel) {
  // Runs of sixteen narrow fields side by side are filled a line at a time,
  // on a vector kernel where the machine runs one; what is left over, or
  // wider, or partly hidden by a later field, is filled a column run at a
  // time, sixteen lines at a time on a vector kernel: letter runs of every
  // length, and digits of wide fields from any place on.
  std::vector<field_spec> mixed = side_by_side(37, 1);
  for (int k = 0; k < 35; ++k) mixed.push_back({static_cast<std::int16_t>(37 + 2 * k), 2});
  mixed.push_back({107, 3});
  mixed.push_back({110, 9});
  std::vector<field_spec> hidden = side_by_side(60, 2);
  hidden.push_back({41, 2});  // over the second half of one field and the first half of the next
  hidden.push_back({80, 1});
  // Wide fields whose varying digits are partly hidden, and letter runs
  // 3, 4, 7, 8, 15, 16, 17, 32, 33 and 70 long.
  const std::vector<field_spec> wide = {{0, 3},   {3, 9},   {8, 1},    {12, 4},  {16, 7},   {18, 2},   {24, 7},
                                        {31, 5},  {36, 8},  {44, 6},   {50, 15}, {65, 16},  {81, 17},  {98, 32},
                                        {130, 5}, {133, 1}, {135, 33}, {168, 6}, {174, 70}, {244, 12}, {256, 0}};
  // Numbers whose five digits follow three or more of their zeros are
  // stored with three of them, unless a later field hides one of the three.
  const std::vector<field_spec> zeros = {{0, 1}, {1, 9}, {3, 1}, {11, 10}, {12, 1}, {22, 8}, {30, 9}, {32, 1}};
  const std::vector<field_spec> layouts[] = {
      side_by_side(16, 1), side_by_side(33, 2), side_by_side(300, 1), mixed, hidden, wide, zeros};
  for (const std::vector<field_spec>& fields : layouts) {
    int record_length = 0;
    for (const field_spec& f : fields) record_length = std::max(record_length, f.offset + f.width + 3);
    for (const std::int64_t block : {1, 5000, 1 << 21}) {
      expect_matches_reference({record_length, fields, true, 0, 700, block});
      if (HasFailure()) return;
    }
  }
}

TEST(GenerationRun, ShortRandomLinesGiveTheSameBytesOnEveryKernel) {
  // Short lines of several narrow runs are built sixteen at a time in
  // registers on a vector kernel: letters of any length, numbers one and
  // two wide (also with their first digit hidden by a later field), and the
  // five varying digits of wider numbers, with blocks of one line and
  // blocks that end inside a group of sixteen.
  struct layout_case {
    int record_length;
    std::vector<field_spec> fields;
  };
  const layout_case layouts[] = {
      {3, {{0, 1}, {1, 1}, {2, 1}}},
      {2, {{0, 1}, {1, 1}}},
      {10, {{0, 1}, {1, 5}, {6, 1}}},
      {8, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
      {9, {{0, 1}, {1, 8}, {3, 2}}},
      {3, {{0, 1}, {1, 2}, {1, 1}}},
      {7, {{0, 3}, {3, 1}, {4, 3}}},
      {30, side_by_side(15, 2)},
      {30, {{0, 6}, {6, 6}, {12, 1}, {13, 2}, {15, 1}, {16, 1}, {17, 5}, {22, 1}, {23, 7}}},
  };
  for (const layout_case& l : layouts) {
    for (const std::int64_t block : {1, 5000, 1 << 21}) {
      expect_matches_reference({l.record_length, l.fields, true, 0, 700, block});
      if (HasFailure()) return;
    }
  }
}

TEST(GenerationRun, ADefaultRandomRunTakesTheFastestKernelTheMachineRuns) {
  // The first kernel of the build, fastest first, that the processor runs.
  const std::vector<draw_kernel> kernels = runnable_kernels();
  ASSERT_FALSE(kernels.empty());
  run_settings settings;
  settings.random_mode = true;
  settings.record_count = 10;
  field_list_init(&settings.fields);
  generation_run run;
  run_failure failure;
  ASSERT_TRUE(prepare_run(settings, &run, &failure));
  EXPECT_STREQ(kernel_name(kernels[0]), kernel_name(run.plan.kernel));
  for (const draw_kernel kernel : kernels) {
    generation_run forced;
    ASSERT_TRUE(prepare_run(settings, &forced, &failure, {0, block_target_bytes, kernel}));
    EXPECT_STREQ(kernel_name(kernel), kernel_name(forced.plan.kernel));
  }
}

TEST(GenerationRun, CarriesOfTenDigitNumbersRewriteEightPlacesOverManyLines) {
  // Lines of a block share their lowest one or two places (records of 80
  // and of 1000 bytes): a carry into place 8 or 9 rewrites eight or nine
  // places of a wide number field in each run of lines at once.
  expect_matches_reference({1000, {{0, 1}, {1, 12}}, false, 1099999990, 3000, 1 << 21});
  expect_matches_reference({80, {{0, 1}, {1, 12}}, false, 1999999000, 60000, 1 << 21});
  expect_matches_reference({80, {{0, 1}, {1, 9}, {10, 16}, {26, 20}}, false, 1999990000, 40000, 1 << 21});
}

TEST(GenerationRun, ARangeIsTheSliceOfTheWholeRun) {
  // A run of records [first, first + count) gives those lines of the run
  // from record 0, in both modes and on every kernel: in random mode its
  // source starts where the whole run's stands at record `first`. Ranges
  // inside a group of sixteen lines, across blocks, and ending at the
  // largest record number, where numbers have ten digits.
  struct layout_case {
    int record_length;
    std::vector<field_spec> fields;
  };
  const std::vector<field_spec> fielded = {{0, 10}, {10, 8}, {20, 20}, {40, 5}};
  const layout_case layouts[] = {
      {10, {}},
      {9, {}},
      {80, fielded},
      {16, side_by_side(16, 1)},
      {64, side_by_side(32, 2)},
      {32, side_by_side(32, 1)},
      {3, {{0, 1}, {1, 1}, {2, 1}}},
      {8, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
      {2000, side_by_side(1000, 2)},
  };
  struct range {
    std::int64_t first;
    std::int64_t count;
  };
  std::mt19937_64 rng(20261225);
  std::vector<range> ranges = {{0, 1}, {5, 7}, {17, 16}, {1234, 3000}, {2147483647 - 40, 40}, {2147483000, 600}};
  for (int n = 0; n < 4; ++n) {
    ranges.push_back({std::uniform_int_distribution<std::int64_t>(0, 6000)(rng),
                      std::uniform_int_distribution<std::int64_t>(1, 900)(rng)});
    ranges.push_back({std::uniform_int_distribution<std::int64_t>(1000000000, 2147480000)(rng),
                      std::uniform_int_distribution<std::int64_t>(1, 900)(rng)});
  }
  for (const layout_case& l : layouts) {
    for (const bool random_mode : {true, false}) {
      const std::int64_t whole_count = 10000;
      writer_case whole{l.record_length, l.fields, random_mode, 0, whole_count, 1 << 16};
      int status = -1;
      const std::string whole_file = written_file(whole, &status);
      const std::size_t line_length = static_cast<std::size_t>(l.record_length) + 2;
      for (const range& r : ranges) {
        writer_case c{l.record_length, l.fields, random_mode, r.first, r.count, 4000};
        // Ranges of the first records against the run from record 0, the
        // others against the model, which finds its start by another way.
        if (r.first + r.count <= whole_count) {
          for (const draw_kernel kernel : runnable_kernels()) {
            c.kernel = kernel;
            SCOPED_TRACE(describe(c));
            EXPECT_EQ(whole_file.substr(static_cast<std::size_t>(r.first) * line_length,
                                        static_cast<std::size_t>(r.count) * line_length),
                      written_file(c, &status));
          }
        }
        expect_matches_reference(c);
        if (HasFailure()) return;
      }
    }
  }
  // Columns of a record as long as may be, near the end.
  const std::vector<field_spec> columns = side_by_side(32767, 1);
  expect_matches_reference({32767, columns, true, 2147483647 - 19, 19, 1 << 21});
  expect_matches_reference({32767, columns, true, 37, 21, 1 << 21});
}

TEST(GenerationRun, NineOrMorePlacesRewrittenAtOnceKeepTheirLastBytes) {
  // A wide number field over small blocks, across the step to ten digits:
  // a run of lines whose nine or ten lowest places change together is
  // stamped as two overlapping words, and the second must land too (the
  // fuzzer found a run that lost it: "...1000000090" for "...1000000000").
  for (const std::int64_t block : {1, 40, 1000, 2400, 24000}) {
    expect_matches_reference({63, {{0, 3}, {0, 41}, {17, 0}}, false, 999999990, 1000, block});
    expect_matches_reference({30, {{0, 1}, {1, 12}}, false, 1999999900, 300, block});
    if (HasFailure()) return;
  }
}

TEST(GenerationRun, AFailedWriteEndsTheRunWithTheBlocksBeforeItWritten) {
  // The run stops at the write that fails, whichever block it is, and
  // hands over no block after it; the blocks before it are the run's
  // first records. Blocks of at most 2400 bytes: ten or more.
  struct failure_case {
    bool random_mode;
    std::int64_t failing_call;
  };
  const failure_case cases[] = {{false, 0}, {false, 1}, {false, 2}, {false, 9}, {true, 0}, {true, 3}, {true, 9}};
  for (const failure_case& f : cases) {
    for (const taking how : every_taking) {
      const writer_case c{10, {{0, 2}, {2, 3}}, f.random_mode, 0, 2000, 2400};
      SCOPED_TRACE(testing::Message() << describe(c) << ", write " << f.failing_call << " fails, " << name_of(how));
      const case_settings given(c);
      generation_run run;
      run_failure failure;
      run_shape shape{c.first, c.block_bytes, c.kernel};
      shape.beside = how != taking::in_turn ? beside_the_write::always : beside_the_write::never;
      ASSERT_TRUE(prepare_run(given.settings, &run, &failure, shape));
      const std::int64_t capacity = run.buffer.capacity;
      ASSERT_LE(capacity, 200);
      gathered_blocks gathered;
      gathered.line_length = c.record_length + 2;
      gathered.failing_call = f.failing_call;
      const block_writer writer{gather_block, &gathered, threads_of(how)};
      if (how == taking::in_turn) {
        for (record_block block = next_block(&run); block.record_count > 0; block = next_block(&run)) {
          if (!gather_block(&gathered, block)) break;
        }
      } else {
        EXPECT_FALSE(write_run_blocks(&run, writer));
      }
      EXPECT_EQ(f.failing_call + 1, gathered.calls);
      EXPECT_EQ(reference_records(c.record_length, c.fields, c.random_mode, 0, f.failing_call * capacity),
                gathered.records);
    }
  }
}

TEST(GenerationRun, ARunOfOneBlockTakesNoSecondBlock) {
  // Nothing to lay out beside the write: the run keeps today's memory.
  const writer_case c{10, {}, false, 0, 200, 2400};
  const case_settings given(c);
  generation_run run;
  run_failure failure;
  run_shape shape{c.first, c.block_bytes, c.kernel};
  shape.beside = beside_the_write::always;
  ASSERT_TRUE(prepare_run(given.settings, &run, &failure, shape));
  EXPECT_EQ(nullptr, run.second.lines.items);
  int status = -1;
  EXPECT_EQ(reference_records(10, {}, false, 0, 200), written_file(c, &status, taking::in_lanes));
}

TEST(GenerationRun, ASecondThreadGoesOnlyWhereLayingOutCostsAndTwoProcessorsServe) {
  std::vector<field_spec> side_by_side;
  for (std::int16_t k = 0; k < 100; ++k) side_by_side.push_back({static_cast<std::int16_t>(2 * k), 2});
  const std::vector<field_spec> fielded = {{0, 10}, {10, 9}, {20, 20}, {40, 10}, {60, 20}};
  struct decision_case {
    const char* name;
    writer_case run;
    int processors;
    bool second_thread;
  };
  const decision_case cases[] = {
      {"random plain records", {10, {}, true, 0, 200000, 0}, 2, true},
      {"random plain records, one processor", {10, {}, true, 0, 200000, 0}, 1, false},
      {"random narrow fields", {3, {{0, 1}, {1, 1}, {2, 1}}, true, 0, 400000, 0}, 2, true},
      {"random fields side by side", {200, side_by_side, true, 0, 20000, 0}, 15, true},
      {"random fielded records", {80, fielded, true, 0, 20000, 0}, 2, true},
      {"random, one narrow field in a long fill", {1000, {{0, 5}}, true, 0, 2000, 0}, 2, false},
      {"random, a field over less than half of the line", {100, {{0, 10}, {20, 40}}, true, 0, 20000, 0}, 2, false},
      {"random, fields over half of the line", {100, {{0, 10}, {20, 41}}, true, 0, 20000, 0}, 2, true},
      {"sequential plain records", {10, {}, false, 0, 200000, 0}, 2, false},
      {"sequential fields side by side", {200, side_by_side, false, 0, 20000, 0}, 15, false},
      {"sequential fielded records", {80, fielded, false, 0, 20000, 0}, 15, false},
      {"random, the whole run in one block", {10, {}, true, 0, 1000, 0}, 2, false},
  };
  for (const decision_case& d : cases) {
    SCOPED_TRACE(d.name);
    const case_settings given(d.run);
    generation_run run;
    run_failure failure;
    run_shape shape = writing_shape();
    shape.processors = d.processors;
    ASSERT_TRUE(prepare_run(given.settings, &run, &failure, shape));
    EXPECT_EQ(d.second_thread, run.second.lines.items != nullptr);
  }
}

namespace {
bool refuse_thread(void (*)(void*), void*, std::size_t, started_thread*) { return false; }
}  // namespace

TEST(GenerationRun, WhereNoThreadCanStartTheBlocksAreLaidOutInTurn) {
  for (const bool random_mode : {false, true}) {
    for (const taking how : {taking::laying_thread, taking::in_lanes}) {
      const writer_case c{10, {{0, 2}, {2, 3}}, random_mode, 0, 2000, 2400};
      SCOPED_TRACE(testing::Message() << describe(c) << ", " << name_of(how));
      const case_settings given(c);
      generation_run run;
      run_failure failure;
      run_shape shape{c.first, c.block_bytes, c.kernel};
      shape.beside = beside_the_write::always;
      shape.start = refuse_thread;
      ASSERT_TRUE(prepare_run(given.settings, &run, &failure, shape));
      ASSERT_NE(nullptr, run.second.lines.items);
      gathered_blocks gathered;
      gathered.line_length = c.record_length + 2;
      EXPECT_TRUE(write_run_blocks(&run, {gather_block, &gathered, threads_of(how)}));
      EXPECT_EQ(reference_records(c.record_length, c.fields, c.random_mode, 0, c.count), gathered.records);
    }
  }
}
