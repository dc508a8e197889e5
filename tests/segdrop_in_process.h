// segdrop's run called in this process, for the tests that compare it with
// the program or walk inputs faster than a process per input allows.
#pragma once

#include "errors.h"
#include "file_streams.h"
#include "segdrop.h"

#include <iostream>
#include <sstream>
#include <string>

// One in-process run in the current directory: what the report stream got.
struct InProcessRun {
    int result;
    std::string report;
    unsigned left_open;
};

inline InProcessRun dump_here(const char *path) {
    std::ostringstream report;
    std::streambuf *console = std::cout.rdbuf(report.rdbuf());
    const int result = dump_elf_file(path);
    std::cout.rdbuf(console);
    close_all_streams();
    return {result, report.str(), open_stream_count()};
}

inline std::string status_line_of(int result) {
    std::ostringstream line;
    write_status_line(line, result);
    return line.str();
}

// What the program prints after the report: the line that names the file of
// the last run's failure, if any, and the status line.
inline std::string status_lines_of(int result) {
    std::ostringstream lines;
    write_reason_line(lines, result);
    write_status_line(lines, result);
    return lines.str();
}
