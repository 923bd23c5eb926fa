// generation/kernels/kernel_operations.h: the operations each kernel's file defines, for the dispatch to call.
#ifndef RECGEN_GENERATION_KERNELS_KERNEL_OPERATIONS_H_
#define RECGEN_GENERATION_KERNELS_KERNEL_OPERATIONS_H_

#include "generation/kernels/draw_kernels.h"

// Every kernel defines all of them, with the contracts of draw_kernels.h;
// a vector kernel hands what it has no faster form for to the portable one.
// Each takes first its kernel's tag, a type of the kernel's namespace, so
// that a call with a tag finds that kernel's operation and no other one;
// the tag names the kernel it stands for.
#define RECGEN_KERNEL_OPERATIONS(kernel_value)                                                                      \
  struct tag {                                                                                                      \
    static constexpr draw_kernel kernel = kernel_value;                                                             \
  };                                                                                                                \
  std::uint32_t lay_line_states(tag kernel, std::uint32_t first, const random_jump* line_jumps, std::int64_t count, \
                                std::uint32_t* states);                                                             \
  void fill_column(tag kernel, const column_run& run, const draw_tables& tables, char* lines, int line_length,      \
                   std::int64_t count, const std::uint32_t* states);                                                \
  void fill_row_groups(tag kernel, const row_group* groups, std::size_t group_count, const draw_tables& tables,     \
                       char* lines, int line_length, std::int64_t count, const std::uint32_t* states);              \
  void fill_row_pairs(tag kernel, const row_pair* pairs, std::size_t pair_count, const draw_tables& tables,         \
                      char* lines, int line_length, std::int64_t count, const std::uint32_t* states);               \
  void fill_short_lines(tag kernel, const short_line_plan& plan, char* lines, std::int64_t count, std::uint32_t* state);

namespace portable_kernel {
RECGEN_KERNEL_OPERATIONS(draw_kernel::portable)
}  // namespace portable_kernel

// RECGEN_KERNEL_VEC128 and RECGEN_KERNEL_AVX2 are set by the build for the
// kernels it holds (the CMake option RECGEN_KERNELS). In a build without a
// kernel its name stands for the portable one, which can_run never lets a
// run choose in its place.
#ifndef RECGEN_KERNEL_VEC128
#define RECGEN_KERNEL_VEC128 0
#endif
#ifndef RECGEN_KERNEL_AVX2
#define RECGEN_KERNEL_AVX2 0
#endif

#if RECGEN_KERNEL_VEC128
namespace vec128_kernel {
RECGEN_KERNEL_OPERATIONS(draw_kernel::vec128)
// True when this processor runs the kernel.
bool processor_runs();
}  // namespace vec128_kernel
#else
namespace vec128_kernel = portable_kernel;
#endif

#if RECGEN_KERNEL_AVX2
namespace avx2_kernel {
RECGEN_KERNEL_OPERATIONS(draw_kernel::avx2)
bool processor_runs();
}  // namespace avx2_kernel
#else
namespace avx2_kernel = portable_kernel;
#endif

#undef RECGEN_KERNEL_OPERATIONS

#endif  // RECGEN_GENERATION_KERNELS_KERNEL_OPERATIONS_H_
