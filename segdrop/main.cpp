// segdrop: reports an ELF file's headers and drops every segment into files.
#include "errors.h"
#include "file_streams.h"
#include "process_guard.h"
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

int main(int argc, char **argv) {
    // Before anything is written: a standard descriptor left closed would make
    // a text of the run land in the first file it opens.
    if (!guard_standard_streams()) {
        return -1;
    }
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
