// tests/random_source_test.cc: the fixed pseudo-random sequence.
#include "generation/random_source.h"

#include <gtest/gtest.h>

TEST(NextDraw, GivesTheFixedSequenceFromStateOne) {
  random_source source;
  for (const int expected : {346, 130, 10982, 1090, 11656, 7117, 17595, 6415}) EXPECT_EQ(expected, next_draw(&source));
}

TEST(NextDraw, StaysWithinFifteenBitsOverAFullPeriodSample) {
  random_source source;
  for (int n = 0; n < 1000000; ++n) {
    const int draw = next_draw(&source);
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, 32767);
  }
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
