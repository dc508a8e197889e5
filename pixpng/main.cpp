// pixpng: turns an image file into pixfuse's raw inputs, and pixfuse's
// outputs back into a PNG.
#include "command_line.h"
#include "platform.h"

int main(int argc, char **argv) {
    // Before anything is written: a standard descriptor left closed would make
    // a text of the run land in the first file it opens, and a closed pipe
    // would end the process without a word.
    if (!guard_standard_streams()) {
        return 1;
    }
    return run_pixpng(argc, argv);
}
