#include "run_segdrop.h"

#include "errors.h"
#include "file_streams.h"
#include "report.h"
#include "segdrop.h"
#include "version.h"

#include <iostream>

namespace {
const char *const BANNER_TEXT = " - dumps ELF program headers into .inc and .bin files";

} // namespace

int run_segdrop(int argc, char **argv) {
    hold_status_lines();
    name_temporary_files("segdrop");
    status_stream() << "segdrop " << TOOLS_VERSION << BANNER_TEXT << std::endl;
    if (argc != 2) {
        status_stream() << "syntax: segdrop [file.elf]" << std::endl;
        return -1;
    }
    print_report_start();
    int result = dump_elf_file(argv[1]);
    close_all_streams();
    write_reason_line(status_stream(), result);
    write_status_line(status_stream(), result);
    return result < 0 ? result : 0;
}
