// Result codes of a segdrop run: 0 is success, every failure is negative.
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
