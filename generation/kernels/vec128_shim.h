// generation/kernels/vec128_shim.h: what the vector kernel needs at 128 bits and GCC's and Clang's vector extensions
// do not express, for each processor it is built for: x86-64 with SSSE3 and SSE4.1, and aarch64.
#ifndef RECGEN_GENERATION_KERNELS_VEC128_SHIM_H_
#define RECGEN_GENERATION_KERNELS_VEC128_SHIM_H_

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// See vector_kernel.h: every function of the kernel carries its processor's
// instructions as an attribute.
#define RECGEN_KERNEL_TARGET __attribute__((target("ssse3,sse4.1")))
#elif defined(__aarch64__)
#include <arm_neon.h>
// Advanced SIMD is part of every aarch64 processor: nothing to enable.
#define RECGEN_KERNEL_TARGET
#else
#error "the 128-bit kernel has no shim for this processor: leave vec128 out of RECGEN_KERNELS"
#endif

namespace vec128_kernel {

namespace {

constexpr int vector_bytes = 16;

using u8v = std::uint8_t __attribute__((vector_size(vector_bytes)));
using u16v = std::uint16_t __attribute__((vector_size(vector_bytes)));
using i16v = std::int16_t __attribute__((vector_size(vector_bytes)));
using u32v = std::uint32_t __attribute__((vector_size(vector_bytes)));
using u64v = std::uint64_t __attribute__((vector_size(vector_bytes)));
using u8x16 = u8v;

// The high halves of the 32-bit lanes of a and then of b.
RECGEN_KERNEL_TARGET inline u16v odd_halves(u32v a, u32v b) {
  return __builtin_shufflevector((u16v)a, (u16v)b, 1, 3, 5, 7, 9, 11, 13, 15);
}

// One vector holds one block of 128 bits: its lanes are in order already.
RECGEN_KERNEL_TARGET inline u16v to_lane_order(u16v draws) { return draws; }

// Lanes of `a` and `b` in turn, from the first half of each and from the second.
RECGEN_KERNEL_TARGET inline u16v interleave_low(u16v a, u16v b) {
  return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
}
RECGEN_KERNEL_TARGET inline u16v interleave_high(u16v a, u16v b) {
  return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}
RECGEN_KERNEL_TARGET inline u32v interleave_low(u32v a, u32v b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
RECGEN_KERNEL_TARGET inline u32v interleave_high(u32v a, u32v b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }

// The low bytes of sixteen 16-bit lanes, in lane order.
RECGEN_KERNEL_TARGET inline u8x16 low_bytes(const u16v (&texts)[2]) {
  return __builtin_shufflevector((u8v)texts[0], (u8v)texts[1], 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
                                 30);
}

// Two lines a vector: in line order already.
RECGEN_KERNEL_TARGET inline void lines_in_order(u64v* /*texts*/) {}

#if defined(__x86_64__) || defined(__i386__)

inline bool processor_has_kernel() { return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1"); }

// The high 16 bits of each 32-bit product of 16-bit lanes.
RECGEN_KERNEL_TARGET inline u16v multiply_high(u16v a, u16v b) { return (u16v)_mm_mulhi_epu16((__m128i)a, (__m128i)b); }

// Byte i of the result is table[indexes[i]], or 0 where indexes[i] has its
// high bit set.
RECGEN_KERNEL_TARGET inline u8x16 look_up_bytes(u8x16 table, u8x16 indexes) {
  return (u8x16)_mm_shuffle_epi8((__m128i)table, (__m128i)indexes);
}

// `yes` in the lanes where `mask` is all ones, `no` where it is all zeros:
// one blend, where the common form, (yes & mask) | (no & ~mask), takes
// three steps (user time of 100 fields of width 2: 0.37 s against 0.32).
RECGEN_KERNEL_TARGET inline u16v choose(u16v mask, u16v yes, u16v no) {
  return (u16v)_mm_blendv_epi8((__m128i)no, (__m128i)yes, (__m128i)mask);
}

// `v`, hidden from the optimiser: a product with it stays one multiply,
// where the compiler would make shifts and adds of a constant factor.
RECGEN_KERNEL_TARGET inline u16v hidden(u16v v) {
  __asm__("" : "+x"(v));
  return v;
}

#else  // aarch64

inline bool processor_has_kernel() { return true; }

RECGEN_KERNEL_TARGET inline u16v multiply_high(u16v a, u16v b) {
  const uint32x4_t low = vmull_u16(vget_low_u16(a), vget_low_u16(b));
  const uint32x4_t high = vmull_high_u16(a, b);
  return vuzp2q_u16(vreinterpretq_u16_u32(low), vreinterpretq_u16_u32(high));
}

// tbl gives 0 for every index from 16 on, the high bit's one included.
RECGEN_KERNEL_TARGET inline u8x16 look_up_bytes(u8x16 table, u8x16 indexes) { return vqtbl1q_u8(table, indexes); }

RECGEN_KERNEL_TARGET inline u16v choose(u16v mask, u16v yes, u16v no) { return vbslq_u16(mask, yes, no); }

RECGEN_KERNEL_TARGET inline u16v hidden(u16v v) {
  __asm__("" : "+w"(v));
  return v;
}

#endif

}  // namespace

}  // namespace vec128_kernel

#endif  // RECGEN_GENERATION_KERNELS_VEC128_SHIM_H_
