// generation/kernels/avx2.cc: the vector kernel at 256 bits: x86-64 processors with AVX2.
#include <bit>
#include <cstring>

#include "generation/draw_text.h"
#include "generation/kernels/avx2_shim.h"
#include "generation/kernels/kernel_operations.h"
#include "generation/kernels/run_stores.h"
#include "generation/short_copy.h"

namespace avx2_kernel {
#include "generation/kernels/vector_kernel.h"
}  // namespace avx2_kernel
