// tests/random_source_test.cc: the fixed pseudo-random sequence.
#include "generation/random_source.h"

#include <gtest/gtest.h>

#include "tests/reference_records.h"

TEST(NextDraw, GivesTheFixedSequenceFromStateOne) {
  random_source source;
  for (const int expected : {346, 130, 10982, 1090, 11656, 7117, 17595, 6415}) EXPECT_EQ(expected, next_draw(&source));
}

TEST(NextDraw, TakesBitsSixteenToThirtyOfAStateThatWrapsAtTwoToTheThirtyTwo) {
  struct row {
    std::uint32_t state;
    int draw;
  };
  // Bit 31 and the low sixteen bits never show; the state past 2^32 wraps.
  const row rows[] = {{0xFFFFFFFFu, 0x7FFF}, {0x80000000u, 0}, {0x0001FFFFu, 1}, {0x7FFF0000u, 0x7FFF}, {0xFFFFu, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.state);
    EXPECT_EQ(r.draw, draw_of(r.state));
  }
  random_source source{0xFFFFFFFFu};
  const std::uint32_t wrapped = static_cast<std::uint32_t>((0xFFFFFFFFull * 22695477ull + 1) % (1ull << 32));
  EXPECT_EQ(draw_of(wrapped), next_draw(&source));
  EXPECT_EQ(wrapped, source.state);
}

TEST(RandomJump, EqualsThatManySingleSteps) {
  random_source stepped;
  stepped.state = 0xDEADBEEF;
  random_jump jump;
  for (int n = 1; n <= 300; ++n) {
    next_draw(&stepped);
    jump = extend_jump(jump);
    ASSERT_EQ(stepped.state, apply_jump(jump, 0xDEADBEEF)) << n << " steps";
  }
}

TEST(RandomJump, RepeatedTakesTheSameStepsAsOneByOne) {
  // A jump repeated n times equals the n steps it stands for, whether the
  // jump is one step or a record's many, up to the last record's draws.
  const random_jump one_step = extend_jump({});
  random_jump record;  // 1000 draws a record
  for (int k = 0; k < 1000; ++k) record = extend_jump(record);
  random_jump stepped;
  for (std::uint64_t n = 0; n <= 2000; ++n) {
    ASSERT_EQ(stepped.multiplier, repeat_jump(one_step, n).multiplier) << n;
    ASSERT_EQ(stepped.increment, repeat_jump(one_step, n).increment) << n;
    stepped = extend_jump(stepped);
  }
  for (const std::uint64_t records :
       {0ull, 1ull, 3ull, 1000ull, 65535ull, 999999999ull, 2147483646ull, 2147483647ull}) {
    SCOPED_TRACE(records);
    EXPECT_EQ(reference_state_after(records * 1000), apply_jump(repeat_jump(record, records), 1));
    EXPECT_EQ(reference_state_after(records * 32767), apply_jump(repeat_jump(extend_jump({}), records * 32767), 1));
  }
}
