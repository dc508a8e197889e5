// pixpng: turns an image file into pixfuse's raw inputs, and pixfuse's
// outputs back into a PNG.
#include "command_line.h"

int main(int argc, char **argv) {
    return run_pixpng(argc, argv);
}
