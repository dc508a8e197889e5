#include "errors.h"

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
        status << "error: unknown (" << result << ")" << std::endl;
    }
}
