// generation/kernels/avx2_shim.h: what the vector kernel needs at 256 bits (AVX2, x86-64) and GCC's and Clang's
// vector extensions do not express.
#ifndef RECGEN_GENERATION_KERNELS_AVX2_SHIM_H_
#define RECGEN_GENERATION_KERNELS_AVX2_SHIM_H_

#include <immintrin.h>

#include <cstdint>

// See vector_kernel.h: every function of the kernel carries its processor's
// instructions as an attribute.
#define RECGEN_KERNEL_TARGET __attribute__((target("avx2")))

namespace avx2_kernel {

namespace {

constexpr int vector_bytes = 32;

using u8v = std::uint8_t __attribute__((vector_size(vector_bytes)));
using u16v = std::uint16_t __attribute__((vector_size(vector_bytes)));
using i16v = std::int16_t __attribute__((vector_size(vector_bytes)));
using u32v = std::uint32_t __attribute__((vector_size(vector_bytes)));
using u64v = std::uint64_t __attribute__((vector_size(vector_bytes)));
using u8x16 = std::uint8_t __attribute__((vector_size(16)));

// AVX2 packs and interleaves lanes within each 128-bit block of a vector,
// and crosses between the blocks only in a step of its own: the kernel
// keeps its lanes in the order these steps give, and crosses where it must.

inline bool processor_has_kernel() { return __builtin_cpu_supports("avx2"); }

// The high halves of the 32-bit lanes of a and b, block by block: a's four
// of the first block, b's four, a's four of the second, b's four.
RECGEN_KERNEL_TARGET inline u16v odd_halves(u32v a, u32v b) {
  return (u16v)_mm256_packus_epi32(_mm256_srli_epi32((__m256i)a, 16), _mm256_srli_epi32((__m256i)b, 16));
}

// Draws from odd_halves of states in lane order (lanes 0-3 and 8-11, then
// 4-7 and 12-15) put in lane order.
RECGEN_KERNEL_TARGET inline u16v to_lane_order(u16v draws) {
  return (u16v)_mm256_permute4x64_epi64((__m256i)draws, 0xD8);
}

// Lanes of `a` and `b` in turn, from the first half of each block and from
// the second.
RECGEN_KERNEL_TARGET inline u16v interleave_low(u16v a, u16v b) {
  return (u16v)_mm256_unpacklo_epi16((__m256i)a, (__m256i)b);
}
RECGEN_KERNEL_TARGET inline u16v interleave_high(u16v a, u16v b) {
  return (u16v)_mm256_unpackhi_epi16((__m256i)a, (__m256i)b);
}
RECGEN_KERNEL_TARGET inline u32v interleave_low(u32v a, u32v b) {
  return (u32v)_mm256_unpacklo_epi32((__m256i)a, (__m256i)b);
}
RECGEN_KERNEL_TARGET inline u32v interleave_high(u32v a, u32v b) {
  return (u32v)_mm256_unpackhi_epi32((__m256i)a, (__m256i)b);
}

// The low bytes of sixteen 16-bit lanes, in lane order.
RECGEN_KERNEL_TARGET inline u8x16 low_bytes(const u16v (&texts)[1]) {
  const auto text = (__m256i)texts[0];
  return (u8x16)_mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(text, text), 0x08));
}

// Texts of eight bytes a line, each vector holding two lines in each
// block (lines 0-1 and 8-9, 2-3 and 10-11, 4-5 and 12-13, 6-7 and 14-15),
// put in line order: lines 0-3, 4-7, 8-11 and 12-15.
RECGEN_KERNEL_TARGET inline void lines_in_order(u64v* texts) {
  const u64v a = texts[0];
  const u64v b = texts[1];
  const u64v c = texts[2];
  const u64v d = texts[3];
  texts[0] = __builtin_shufflevector(a, b, 0, 1, 4, 5);
  texts[1] = __builtin_shufflevector(c, d, 0, 1, 4, 5);
  texts[2] = __builtin_shufflevector(a, b, 2, 3, 6, 7);
  texts[3] = __builtin_shufflevector(c, d, 2, 3, 6, 7);
}

RECGEN_KERNEL_TARGET inline u16v multiply_high(u16v a, u16v b) {
  return (u16v)_mm256_mulhi_epu16((__m256i)a, (__m256i)b);
}

RECGEN_KERNEL_TARGET inline u8x16 look_up_bytes(u8x16 table, u8x16 indexes) {
  return (u8x16)_mm_shuffle_epi8((__m128i)table, (__m128i)indexes);
}

// `yes` where `mask` is all ones, `no` where it is all zeros, as one blend.
RECGEN_KERNEL_TARGET inline u16v choose(u16v mask, u16v yes, u16v no) {
  return (u16v)_mm256_blendv_epi8((__m256i)no, (__m256i)yes, (__m256i)mask);
}

// `v`, hidden from the optimiser: a product with it stays one multiply.
RECGEN_KERNEL_TARGET inline u16v hidden(u16v v) {
  __asm__("" : "+x"(v));
  return v;
}

}  // namespace

}  // namespace avx2_kernel

#endif  // RECGEN_GENERATION_KERNELS_AVX2_SHIM_H_
