// The one list of kernels, and which of them runs: the fastest that this
// build and processor offer, unless one was asked for by name.
#pragma once

#include "kernel.h"

#include <cstddef>

// "plain", "sse2", "avx2" and "avx512", the plain one first and the fastest
// last. Every build names all of them, also those it leaves out.
constexpr std::size_t KERNEL_COUNT = 4;
const char *kernel_name(std::size_t i);

// The kernel of that name when this build holds it and the processor can run
// it; nullptr otherwise.
const Kernel *find_kernel(const char *name);

enum KernelChoice { KERNEL_CHOSEN, KERNEL_UNKNOWN, KERNEL_LACKING };

// Makes the kernel of that name the one that runs: the fastest for nullptr or
// "". Nothing changes unless the result is KERNEL_CHOSEN: a name that is not
// one of the list is KERNEL_UNKNOWN, one that this build or processor lacks
// KERNEL_LACKING.
KernelChoice use_kernel(const char *name);

// The kernel that runs.
const Kernel &kernel_in_use();
