// pixfuse: joins a raw RGB image and a raw alpha image into RGBA pixels or
// colour-table indexes with their CLUT.
#include "kernels/registry.h"
#include "platform.h"
#include "run_pixfuse.h"

#include <cstdio>
#include <cstdlib>

namespace {
// PIXFUSE_KERNEL forces a kernel; it changes no output byte, only which code
// makes them. Read once, before the banner, so that a run asked for one
// kernel never goes on with another. The refusal goes to standard error, as
// it is about the program's surroundings and not about the conversion.
bool use_kernel_asked_for() {
    const char *name = std::getenv("PIXFUSE_KERNEL");
    const KernelChoice choice = use_kernel(name);
    if (choice == KERNEL_CHOSEN) {
        return true;
    }
    // The line is made whole first and written at once, as every console line is.
    char line[256];
    int length = 0;
    if (choice == KERNEL_LACKING) {
        length = std::snprintf(line, sizeof line,
                               "pixfuse: PIXFUSE_KERNEL=\"%.64s\" is not offered by this build or "
                               "processor\n",
                               name);
    } else {
        length =
            std::snprintf(line, sizeof line, "pixfuse: PIXFUSE_KERNEL=\"%.64s\" is none of", name);
        for (std::size_t i = 0; i < KERNEL_COUNT; ++i) {
            length += std::snprintf(line + length, sizeof line - length, "%s %s", i == 0 ? "" : ",",
                                    kernel_name(i));
        }
        length += std::snprintf(line + length, sizeof line - length, "\n");
    }
    std::fwrite(line, 1, static_cast<std::size_t>(length), stderr);
    error_beep();
    return false;
}
} // namespace

int main(int argc, char **argv) {
    // Before anything is opened: a standard descriptor left closed would make
    // the console text land in the first file the run opens.
    if (!guard_standard_streams()) {
        return -1;
    }
    if (!use_kernel_asked_for()) {
        return -1;
    }
    return run_pixfuse(argc, argv);
}
