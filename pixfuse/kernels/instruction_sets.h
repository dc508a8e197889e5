// The kernel of each instruction set, defined in the file of its name where
// the build holds it. Only the registry lists them.
#pragma once

#include "kernel.h"

extern const Kernel PLAIN_KERNEL;
#ifdef PIXFUSE_X86_VECTORS
extern const Kernel SSE2_KERNEL;
#endif
#ifdef PIXFUSE_WIDE_VECTORS
extern const Kernel AVX2_KERNEL;
extern const Kernel AVX512_KERNEL;
#endif
