/*
 * Puts result codes and warnings into words and gives callers the stream for them, standard error.
 * hold_status_lines has to come before the first text there, since setvbuf is only valid on a
 * stream not yet used. From then on the pieces of a line gather in the buffer until its std::endl
 * sends them.
 */
#include "errors.h"

#include "file_streams.h"

#include <iostream>

namespace {
// Large enough for a line that names a path of the system's longest, so that
// each line reaches the console in one write.
char status_buffer[2 * 4096];
} // namespace

void hold_status_lines() {
    std::setvbuf(stderr, status_buffer, _IOFBF, sizeof status_buffer);
    // std::cerr flushes after each insertion by default, which would send the pieces one by one
    // despite the buffer.
    std::cerr.unsetf(std::ios::unitbuf);
}

std::ostream &status_stream() {
    std::cout.flush();
    return std::cerr;
}

const char *error_message(int code) {
    switch (code) {
    case ERR_READ_FILE:
        return "couldnt read file";
    case ERR_WRITE_FILE:
        return "couldnt write file";
    case ERR_UNKNOWN_FORMAT:
        return "unknown file format";
    case ERR_FILE_CORRUPTED:
        return "file corrupted";
    case ERR_OUT_OF_MEMORY:
        return "out of mem";
    default:
        return nullptr;
    }
}

void write_status_line(std::ostream &status, int result) {
    if (result >= 0) {
        status << "done" << std::endl;
    } else if (const char *message = error_message(result)) {
        status << "error: " << message << std::endl;
    } else {
        // A code without words still shows its number: -7 gives "error: unknown (-7)".
        status << "error: unknown (" << result << ")" << std::endl;
    }
}

void write_reason_line(std::ostream &status, int result) {
    const char *file = failed_file();
    // Other codes, such as ERR_UNKNOWN_FORMAT, get no reason line even when a failure was noted.
    if ((result == ERR_READ_FILE || result == ERR_WRITE_FILE) && file != nullptr) {
        status << "segdrop: " << file << ": " << failure_reason() << std::endl;
    }
}

void print_warning(const char *path, const char *warning) {
    status_stream() << "segdrop: " << path << ": warning: " << warning << std::endl;
}
