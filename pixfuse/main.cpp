// pixfuse: joins a raw RGB image and a raw alpha image into RGBA pixels or
// colour-table indexes with their CLUT.
#include "process_guard.h"
#include "run_pixfuse.h"

int main(int argc, char **argv) {
    // Before anything is opened: a standard descriptor left closed would make
    // the console text land in the first file the run opens.
    if (!guard_standard_streams()) {
        return -1;
    }
    return run_pixfuse(argc, argv);
}
