#include "run_segdrop.h"

#include "errors.h"
#include "file_streams.h"
#include "report.h"
#include "segdrop.h"
#include "version.h"

#include <iostream>

namespace {
// The status stream: the report is flushed first so a shared console keeps order.
std::ostream &status() {
    std::cout.flush();
    return std::cerr;
}
} // namespace

int run_segdrop(int argc, char **argv) {
    status() << "segdrop " << TOOLS_VERSION
             << " - dumps ELF program headers into .inc and .bin files" << std::endl;
    if (argc != 2) {
        status() << "syntax: segdrop [file.elf]" << std::endl;
        return -1;
    }
    print_report_start();
    int result = dump_elf_file(argv[1]);
    close_all_streams();
    write_status_line(status(), result);
    return result < 0 ? result : 0;
}
