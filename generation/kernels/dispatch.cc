// generation/kernels/dispatch.cc: which kernels a build holds, the choice of one, and each operation sent to it.
#include <iterator>

#include "generation/kernels/draw_kernels.h"
#include "generation/kernels/kernel_operations.h"

// Holds the list of built kernels, picks one for a run and routes each operation to it. The caller
// chooses once with choose_kernel and passes the value to every operation; with_kernel turns that
// value into a tag type, and the tag selects the kernel's own function at compile time. The list's
// order is the order of preference, with the portable kernel last as the one that needs nothing of
// the processor.
const draw_kernel built_kernels[] = {
#if RECGEN_KERNEL_AVX2
    draw_kernel::avx2,
#endif
#if RECGEN_KERNEL_VEC128
    draw_kernel::vec128,
#endif
    draw_kernel::portable,
};
// The header declares the array without a bound, so its length, 1 to 3 by the build's flags, has
// to be exported with it.
const std::size_t built_kernel_count = std::size(built_kernels);

const char* kernel_name(draw_kernel kernel) {
  switch (kernel) {
    case draw_kernel::portable:
      return "portable";
    case draw_kernel::vec128:
      return "vec128";
    case draw_kernel::avx2:
      return "avx2";
  }
  return "unknown";
}

// A kernel left out of the build gives false before any question to the processor, so true means
// both that its code is here and that it runs.
bool can_run(draw_kernel kernel) {
  switch (kernel) {
    case draw_kernel::portable:
      return true;
    case draw_kernel::vec128:
#if RECGEN_KERNEL_VEC128
      return vec128_kernel::processor_runs();
#else
      return false;
#endif
    case draw_kernel::avx2:
#if RECGEN_KERNEL_AVX2
      return avx2_kernel::processor_runs();
#else
      return false;
#endif
  }
  return false;
}

draw_kernel choose_kernel(std::optional<draw_kernel> requested) {
  if (requested.has_value()) return *requested;
  // With all three built, a processor without AVX2 that runs vec128 gets vec128. The portable
  // entry ends the search at the latest, as can_run accepts it everywhere.
  for (const draw_kernel kernel : built_kernels) {
    if (can_run(kernel)) return kernel;
  }
  return draw_kernel::portable;
}

kernel_abilities abilities_of(draw_kernel kernel) {
  switch (kernel) {
    case draw_kernel::portable:
      return {false, false, false};
    case draw_kernel::vec128:
    case draw_kernel::avx2:
      return {true, true, true};
  }
  return {false, false, false};
}

namespace {

// Calls operation(tag) with the tag of `kernel`'s namespace, where a call
// with the tag finds that kernel's functions: the one place that ties a
// kernel to its code, checked by kernel_reached.
template <typename Operation>
decltype(auto) with_kernel(draw_kernel kernel, Operation operation) {
  // No #if guards these cases, so each tag and the functions called with it must be declared in
  // every build. All the returns must also have one type, or decltype(auto) won't compile.
  switch (kernel) {
    case draw_kernel::portable:
      break;
    case draw_kernel::vec128:
      return operation(vec128_kernel::tag{});
    case draw_kernel::avx2:
      return operation(avx2_kernel::tag{});
  }
  return operation(portable_kernel::tag{});
}

}  // namespace

draw_kernel kernel_reached(draw_kernel kernel) {
  // Goes through the same switch as the operations, so a case there that returned the wrong tag
  // would show in this result.
  return with_kernel(kernel, [](auto tag) { return decltype(tag)::kernel; });
}

std::uint32_t lay_line_states(draw_kernel kernel, std::uint32_t first, const random_jump* line_jumps,
                              std::int64_t count, std::uint32_t* states) {
  // The tag as first argument makes this a call to the kernel's overload, found through the tag's
  // namespace, and not a call back into this function.
  return with_kernel(kernel, [&](auto tag) { return lay_line_states(tag, first, line_jumps, count, states); });
}

void fill_column(draw_kernel kernel, const column_run& run, const draw_tables& tables, char* lines, int line_length,
                 std::int64_t count, const std::uint32_t* states) {
  with_kernel(kernel, [&](auto tag) { fill_column(tag, run, tables, lines, line_length, count, states); });
}

void fill_row_groups(draw_kernel kernel, const row_group* groups, std::size_t group_count, const draw_tables& tables,
                     char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  with_kernel(kernel,
              [&](auto tag) { fill_row_groups(tag, groups, group_count, tables, lines, line_length, count, states); });
}

void fill_row_pairs(draw_kernel kernel, const row_pair* pairs, std::size_t pair_count, const draw_tables& tables,
                    char* lines, int line_length, std::int64_t count, const std::uint32_t* states) {
  with_kernel(kernel,
              [&](auto tag) { fill_row_pairs(tag, pairs, pair_count, tables, lines, line_length, count, states); });
}

void fill_short_lines(draw_kernel kernel, const short_line_plan& plan, char* lines, std::int64_t count,
                      std::uint32_t* state) {
  with_kernel(kernel, [&](auto tag) { fill_short_lines(tag, plan, lines, count, state); });
}
