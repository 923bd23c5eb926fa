// generation/kernels/vec128_shim.h: the 128-bit vector operations that have no common form in GCC's and Clang's vector
// extensions, for each processor the 128-bit kernel is built for.
#ifndef RECGEN_GENERATION_KERNELS_VEC128_SHIM_H_
#define RECGEN_GENERATION_KERNELS_VEC128_SHIM_H_

#include <cstdint>

using u8x16 = std::uint8_t __attribute__((vector_size(16)));
using u16x8 = std::uint16_t __attribute__((vector_size(16)));
using i16x8 = std::int16_t __attribute__((vector_size(16)));
using u32x4 = std::uint32_t __attribute__((vector_size(16)));
using u64x2 = std::uint64_t __attribute__((vector_size(16)));

#if defined(__x86_64__) || defined(__i386__)
// SSSE3 and SSE4.1: the file that includes this is built for them, and
// chosen only where the processor has them.
#include <immintrin.h>

// The high 16 bits of each 32-bit product of 16-bit lanes.
inline u16x8 multiply_high(u16x8 a, u16x8 b) { return (u16x8)_mm_mulhi_epu16((__m128i)a, (__m128i)b); }

// Byte i of the result is table[indexes[i]], or 0 where indexes[i] has its
// high bit set.
inline u8x16 look_up_bytes(u8x16 table, u8x16 indexes) {
  return (u8x16)_mm_shuffle_epi8((__m128i)table, (__m128i)indexes);
}

inline bool processor_has_vec128() { return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1"); }

// `yes` in the lanes where `mask` is all ones, `no` where it is all zeros:
// one blend, where the common form, (yes & mask) | (no & ~mask), takes
// three steps (user time of 100 fields of width 2: 0.37 s against 0.32).
inline u16x8 select(u16x8 mask, u16x8 yes, u16x8 no) {
  return (u16x8)_mm_blendv_epi8((__m128i)no, (__m128i)yes, (__m128i)mask);
}

// `v`, hidden from the optimiser: a product with it stays one multiply,
// where the compiler would make shifts and adds of a constant factor.
inline u16x8 opaque(u16x8 v) {
  __asm__("" : "+x"(v));
  return v;
}

#elif defined(__aarch64__)
#include <arm_neon.h>

inline u16x8 multiply_high(u16x8 a, u16x8 b) {
  const uint32x4_t low = vmull_u16(vget_low_u16(a), vget_low_u16(b));
  const uint32x4_t high = vmull_high_u16(a, b);
  return vuzp2q_u16(vreinterpretq_u16_u32(low), vreinterpretq_u16_u32(high));
}

// tbl gives 0 for every index from 16 on, the high bit's one included.
inline u8x16 look_up_bytes(u8x16 table, u8x16 indexes) { return vqtbl1q_u8(table, indexes); }

// Advanced SIMD is part of every aarch64 processor.
inline bool processor_has_vec128() { return true; }

inline u16x8 select(u16x8 mask, u16x8 yes, u16x8 no) { return vbslq_u16(mask, yes, no); }

inline u16x8 opaque(u16x8 v) {
  __asm__("" : "+w"(v));
  return v;
}

#else
#error "the 128-bit kernel has no shim for this processor: leave vec128 out of RECGEN_KERNELS"
#endif

#endif  // RECGEN_GENERATION_KERNELS_VEC128_SHIM_H_
