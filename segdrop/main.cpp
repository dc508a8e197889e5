// segdrop: reports an ELF file's headers and drops every segment into files.
#include "platform.h"
#include "run_segdrop.h"

int main(int argc, char **argv) {
    // Before anything is written: a standard descriptor left closed would make
    // a text of the run land in the first file it opens.
    if (!guard_standard_streams()) {
        return -1;
    }
    return run_segdrop(argc, argv);
}
