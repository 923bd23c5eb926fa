// generation/kernels/vec128.cc: the vector kernel at 128 bits: x86-64 processors with SSSE3 and SSE4.1, and aarch64.
#include <bit>
#include <cstring>

#include "generation/draw_text.h"
#include "generation/kernels/kernel_operations.h"
#include "generation/kernels/run_stores.h"
#include "generation/kernels/vec128_shim.h"
#include "generation/short_copy.h"

namespace vec128_kernel {
#include "generation/kernels/vector_kernel.h"
}  // namespace vec128_kernel
