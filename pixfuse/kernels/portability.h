// What the kernels and the colour table need of the compiler and the
// processor, in one place: which vector instruction sets a build may hold,
// the attributes that compile a function for one, the processor's feature
// tests, and noinline.
#pragma once

// SSE2 is always there on x86-64.
#if defined(__GNUC__) && defined(__x86_64__)
#define PIXFUSE_X86_VECTORS 1
// The Windows stack is aligned to 16 bytes only, less than spills of the
// 32- and 64-byte vectors need.
#if !defined(_WIN32)
#define PIXFUSE_WIDE_VECTORS 1
#endif
#endif

#if defined(__GNUC__)
#define PIXFUSE_NOINLINE __attribute__((noinline))
#else
#define PIXFUSE_NOINLINE
#endif

#ifdef PIXFUSE_X86_VECTORS
#define PIXFUSE_TARGET_SSSE3 __attribute__((target("ssse3")))
#define PIXFUSE_TARGET_AVX2 __attribute__((target("avx2")))
#define PIXFUSE_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

inline bool processor_has_ssse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}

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
