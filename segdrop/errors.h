// Result codes of a segdrop run: 0 is success, every failure is negative;
// and the status stream that puts them into words.
#pragma once

#include <ostream>

constexpr int ERR_READ_FILE = -1;
constexpr int ERR_WRITE_FILE = -2;
constexpr int ERR_UNKNOWN_FORMAT = -3;
constexpr int ERR_FILE_CORRUPTED = -4;
constexpr int ERR_OUT_OF_MEMORY = -100;

// The words for a code, or nullptr for a code that has none.
const char *error_message(int code);

// The final line of a run: "done", or "error: " and the words for the code.
void write_status_line(std::ostream &status, int result);

// For a code of a file that could not be read or written: the line
// "segdrop: NAME: REASON" of the failure that file_streams.h noted.
void write_reason_line(std::ostream &status, int result);

// Holds the pieces of each status line until its end, so that runs started
// together never mix their lines; before the first status line.
void hold_status_lines();

// Standard error, after the report is flushed, so a shared console keeps order.
std::ostream &status_stream();

// "segdrop: PATH: warning: " and the warning, on the status stream.
void print_warning(const char *path, const char *warning);
