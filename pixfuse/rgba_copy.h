// The RGBA mode's pixels once the colour table is full, when nothing but the
// bytes is left to make: red, green and blue as read, and the mean of the
// three alpha bytes. Each way of making them is a kernel, the fastest one
// that the processor offers chosen once at start-up.
#pragma once

#include <cstddef>

struct RgbaCopyKernel {
    const char *name;
    // Whether this build and processor can run it.
    bool (*available)();
    // Writes 4 * pixels bytes to out from 3 * pixels bytes of each input; it
    // reads no byte beyond them.
    void (*copy)(const unsigned char *rgb, const unsigned char *grey, unsigned char *out,
                 std::size_t pixels);
};

// Every kernel, the plain definition first and the fastest last; those that a
// build leaves out are listed too, never available.
constexpr std::size_t RGBA_COPY_KERNEL_COUNT = 3;
extern const RgbaCopyKernel RGBA_COPY_KERNELS[RGBA_COPY_KERNEL_COUNT];

// The kernel that the pixel loop uses: the last available one, unless a test
// chose another.
extern const RgbaCopyKernel *rgba_copy_kernel;
