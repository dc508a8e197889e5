#include "file_streams.h"

namespace {
// A run of either program holds at most three files at once.
constexpr unsigned STREAM_SLOTS = 8;
std::FILE *recorded_streams[STREAM_SLOTS];

void forget_stream(std::FILE *stream) {
    for (std::FILE *&slot : recorded_streams) {
        if (slot == stream) {
            slot = nullptr;
            return;
        }
    }
}
} // namespace

std::FILE *open_stream(const char *name, const char *mode) {
    for (std::FILE *&slot : recorded_streams) {
        if (slot == nullptr) {
            slot = std::fopen(name, mode);
            return slot;
        }
    }
    return nullptr;
}

int close_stream(std::FILE *stream) {
    forget_stream(stream);
    // Some C runtimes report success from fclose after a failed final flush,
    // so the flush and the error flag are tested on their own first.
    int flushed = std::fflush(stream);
    int failed = std::ferror(stream);
    int closed = std::fclose(stream);
    return (flushed == 0 && failed == 0 && closed == 0) ? 0 : -1;
}

void close_all_streams() {
    for (std::FILE *&slot : recorded_streams) {
        if (slot != nullptr) {
            std::fclose(slot);
            slot = nullptr;
        }
    }
}

unsigned open_stream_count() {
    unsigned count = 0;
    for (std::FILE *slot : recorded_streams) {
        count += slot != nullptr;
    }
    return count;
}
