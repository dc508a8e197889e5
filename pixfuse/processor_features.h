// Every processor feature test of pixfuse, for the scan kernels and the copy
// kernels alike, and which vector widths a build may use at all.
#pragma once

#include <cstddef>

// The availability tests of the plain kernels, and of those a build leaves out.
inline bool always_available() {
    return true;
}

inline bool never_available() {
    return false;
}

// The last kernel of a table, ordered from the plain one to the fastest, that
// this build and processor can run.
template <typename Kernel, std::size_t COUNT>
const Kernel *fastest_available(const Kernel (&kernels)[COUNT]) {
    const Kernel *fastest = &kernels[0];
    for (const Kernel &kernel : kernels) {
        if (kernel.available()) {
            fastest = &kernel;
        }
    }
    return fastest;
}

// SSE2 is always there on x86-64.
#if defined(__GNUC__) && defined(__x86_64__)
#define PIXFUSE_X86_VECTORS 1
// The Windows stack is aligned to 16 bytes only, less than spills of the
// 32- and 64-byte vectors need.
#if !defined(_WIN32)
#define PIXFUSE_WIDE_VECTORS 1
#endif
#endif

#ifdef PIXFUSE_X86_VECTORS
inline bool processor_has_ssse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}
#endif

#ifdef PIXFUSE_WIDE_VECTORS
inline bool processor_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

inline bool processor_has_avx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vl") != 0;
}
#endif
