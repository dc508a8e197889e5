#include "registry.h"

#include "instruction_sets.h"
#include "plain.h"

#include <cstring>

namespace {
struct ListedKernel {
    const char *name;
    const Kernel *built; // nullptr where this build leaves it out
};

const ListedKernel KERNELS[KERNEL_COUNT] = {
    {"plain", &PLAIN_KERNEL},
#ifdef PIXFUSE_X86_VECTORS
    {"sse2", &SSE2_KERNEL},
#else
    {"sse2", nullptr},
#endif
#ifdef PIXFUSE_WIDE_VECTORS
    {"avx2", &AVX2_KERNEL},
    {"avx512", &AVX512_KERNEL},
#else
    {"avx2", nullptr},
    {"avx512", nullptr},
#endif
};

// A listed kernel as it runs on this processor, so that any of its functions
// may be called; runs is false where the build or the processor lacks it.
// SSE2's copy needs SSSE3 as well, which the first processors with SSE2
// lack: there it is the plain copy.
struct Runnable {
    bool runs;
    Kernel kernel;
};

Runnable runnable(const ListedKernel &listed) {
    if (listed.built == nullptr || !listed.built->available()) {
        return Runnable{false, PLAIN_KERNEL};
    }
    Runnable result = {true, *listed.built};
    if (!result.kernel.copy_available()) {
        result.kernel.copy = copy_plain;
        result.kernel.copy_available = always_available;
    }
    return result;
}

static_assert(KERNEL_COUNT == 4, "one Runnable for each listed kernel");
const Runnable RUNNABLE[KERNEL_COUNT] = {runnable(KERNELS[0]), runnable(KERNELS[1]),
                                         runnable(KERNELS[2]), runnable(KERNELS[3])};

const Kernel *fastest() {
    const Kernel *kernel = &RUNNABLE[0].kernel;
    for (const Runnable &each : RUNNABLE) {
        if (each.runs) {
            kernel = &each.kernel;
        }
    }
    return kernel;
}

const Kernel *in_use = fastest();

// The position of the name in the list; KERNEL_COUNT for none.
std::size_t position_of(const char *name) {
    std::size_t i = 0;
    while (i < KERNEL_COUNT && std::strcmp(name, KERNELS[i].name) != 0) {
        ++i;
    }
    return i;
}
} // namespace

const char *kernel_name(std::size_t i) {
    return KERNELS[i].name;
}

const Kernel *find_kernel(const char *name) {
    const std::size_t i = position_of(name);
    return i < KERNEL_COUNT && RUNNABLE[i].runs ? &RUNNABLE[i].kernel : nullptr;
}

KernelChoice use_kernel(const char *name) {
    if (name == nullptr || *name == '\0') {
        in_use = fastest();
        return KERNEL_CHOSEN;
    }
    const std::size_t i = position_of(name);
    if (i == KERNEL_COUNT) {
        return KERNEL_UNKNOWN;
    }
    if (!RUNNABLE[i].runs) {
        return KERNEL_LACKING;
    }
    in_use = &RUNNABLE[i].kernel;
    return KERNEL_CHOSEN;
}

const Kernel &kernel_in_use() {
    return *in_use;
}
