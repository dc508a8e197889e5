/*
 * Takes a run from its arguments to its exit status. A lone --help or --version is answered before
 * standard error is set up; otherwise the banner goes out, the file is dumped, and streams are
 * closed before the reason and status lines are written.
 */
#include "run_segdrop.h"

#include "errors.h"
#include "file_streams.h"
#include "report.h"
#include "segdrop.h"
#include "version.h"

#include <cstring>
#include <iostream>

namespace {
const char *const BANNER_TEXT = " - dumps ELF program headers into .inc and .bin files";

// --help and --version alone print on standard output and touch no file; a
// file of such a name is reached as ./--help.
bool print_asked_text(const char *argument) {
    if (std::strcmp(argument, "--version") == 0) {
        std::cout << "segdrop " << TOOLS_VERSION << std::endl;
        return true;
    }
    if (std::strcmp(argument, "--help") == 0) {
        std::cout << "segdrop " << TOOLS_VERSION << BANNER_TEXT << std::endl;
        std::cout << "syntax: segdrop [file.elf]" << std::endl;
        std::cout << "reports the ELF file's headers on standard output and writes the segment of"
                  << std::endl;
        std::cout << "program header N as progNNNN.inc and progNNNN.bin into the current directory"
                  << std::endl;
        return true;
    }
    return false;
}
} // namespace

int run_segdrop(int argc, char **argv) {
    if (argc == 2 && print_asked_text(argv[1])) {
        return 0;
    }
    hold_status_lines();
    // Makes the prefix ".segdrop-"; it has to be set before the dump opens its first output.
    name_temporary_files("segdrop");
    status_stream() << "segdrop " << TOOLS_VERSION << BANNER_TEXT << std::endl;
    // argc counts the program's own name, so one path makes 2.
    if (argc != 2) {
        status_stream() << "syntax: segdrop [file.elf]" << std::endl;
        return -1;
    }
    print_report_start();
    int result = dump_elf_file(argv[1]);
    // After a failed dump this removes an unfinished output's temporary file. The noted failure is
    // kept, so the reason line can still name the file.
    close_all_streams();
    write_reason_line(status_stream(), result);
    write_status_line(status_stream(), result);
    return result < 0 ? result : 0;
}
