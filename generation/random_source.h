// generation/random_source.h: the fixed pseudo-random sequence of random mode.
#ifndef RECGEN_GENERATION_RANDOM_SOURCE_H_
#define RECGEN_GENERATION_RANDOM_SOURCE_H_

#include <cstdint>

constexpr std::uint32_t draw_multiplier = 22695477;
constexpr std::uint32_t draw_increment = 1;

// One run's generator. It starts at 1 in every run and is never reseeded, so
// one command line always gives the same file.
struct random_source {
  std::uint32_t state = 1;
};

// The draw that a state gives: bits 16 to 30, a value from 0 to 32767.
inline int draw_of(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFF); }

// Advances the state one step (state * 22695477 + 1, modulo 2^32) and
// returns its draw.
inline int next_draw(random_source* source) {
  source->state = source->state * draw_multiplier + draw_increment;
  return draw_of(source->state);
}

// The effect of n steps at once: the state after them is
// multiplier * state + increment (modulo 2^32). Lets several draws of one
// record be computed side by side, with the same values in the same order.
struct random_jump {
  std::uint32_t multiplier = 1;
  std::uint32_t increment = 0;
};

inline std::uint32_t apply_jump(random_jump jump, std::uint32_t state) {
  return jump.multiplier * state + jump.increment;
}

// `first`, then `second`.
inline random_jump compose_jumps(random_jump first, random_jump second) {
  return {second.multiplier * first.multiplier, second.multiplier * first.increment + second.increment};
}

// The jump of one more step after `jump`.
inline random_jump extend_jump(random_jump jump) {
  return {jump.multiplier * draw_multiplier, jump.increment * draw_multiplier + draw_increment};
}

// `jump` taken `times` times in a row, in O(log times) compositions: how a
// run that starts at record n finds its state, n records' draws on from the
// first, without stepping through them.
inline random_jump repeat_jump(random_jump jump, std::uint64_t times) {
  random_jump result;
  for (; times != 0; times >>= 1) {
    if ((times & 1) != 0) result = compose_jumps(result, jump);
    jump = compose_jumps(jump, jump);
  }
  return result;
}

#endif  // RECGEN_GENERATION_RANDOM_SOURCE_H_
