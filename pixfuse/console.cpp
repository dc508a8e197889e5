#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// Large enough for the longest line of a base name the program takes. A
// longer line goes out in more than one write, its bytes unchanged.
constexpr std::size_t LINE_SIZE = 2 * 4096 + 256;
char line[LINE_SIZE];
std::size_t line_used = 0;

void write_out(std::FILE *stream, const char *bytes, std::size_t size) {
    std::fwrite(bytes, 1, size, stream);
    std::fflush(stream);
}

void write_held_line() {
    write_out(stdout, line, line_used);
    line_used = 0;
}
} // namespace

// Once, before anything is written: a process that runs many (a test) keeps
// the buffer of its first.
void hold_console_lines() {
    static bool held = false;
    if (!held) {
        held = true;
        std::setvbuf(stdout, nullptr, _IOFBF, LINE_SIZE);
    }
}

void say(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(line + line_used, LINE_SIZE - line_used, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(length);
    if (line_used + size >= LINE_SIZE) {
        // The piece does not fit behind what is held: both go out as they are.
        write_held_line();
        std::vprintf(format, again);
        std::fflush(stdout);
        va_end(again);
        return;
    }
    va_end(again);
    line_used += size;
    if (line_used > 0 && line[line_used - 1] == '\n') {
        write_held_line();
    }
}

void say_reason(const char *name, const char *reason) {
    char reason_line[LINE_SIZE];
    const int length =
        std::snprintf(reason_line, sizeof reason_line, "pixfuse: %s: %s\n", name, reason);
    if (length < 0) {
        return;
    }
    const std::size_t size = static_cast<std::size_t>(length);
    write_out(stderr, reason_line, size < sizeof reason_line ? size : sizeof reason_line - 1);
}
