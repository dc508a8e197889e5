// pixfuse: joins a raw RGB image and a raw alpha image into RGBA pixels or
// colour-table indexes with their CLUT.
#include "run_pixfuse.h"

int main(int argc, char **argv) {
    return run_pixfuse(argc, argv);
}
