#include "file_streams.h"

#include "platform.h"

namespace {
// A run of either program holds at most three files at once.
constexpr unsigned STREAM_SLOTS = 8;
std::FILE *recorded_streams[STREAM_SLOTS];

// The files the run has read from, kept after they are closed: pixfuse opens
// its CLUT file once both inputs are closed. A run has at most two; a process
// that runs many (a test) forgets them between runs, and should it not, the
// oldest make room.
constexpr unsigned INPUT_SLOTS = 8;
FileIdentity input_files[INPUT_SLOTS];
unsigned input_count = 0;

void remember_input(std::FILE *stream) {
    FileIdentity identity;
    if (identity_of_stream(stream, identity)) {
        input_files[input_count % INPUT_SLOTS] = identity;
        ++input_count;
    }
}

bool is_an_input(const char *name) {
    FileIdentity identity;
    if (!identity_of_name(name, identity)) {
        return false;
    }
    const unsigned known = input_count < INPUT_SLOTS ? input_count : INPUT_SLOTS;
    for (unsigned i = 0; i < known; ++i) {
        if (same_file(input_files[i], identity)) {
            return true;
        }
    }
    return false;
}

bool writes(const char *mode) {
    return mode[0] == 'w' || mode[0] == 'a';
}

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
    // Opening for writing empties the file, so an input must not be opened so.
    if (writes(mode) && is_an_input(name)) {
        return nullptr;
    }
    for (std::FILE *&slot : recorded_streams) {
        if (slot == nullptr) {
            slot = std::fopen(name, mode);
            if (slot != nullptr && !writes(mode)) {
                remember_input(slot);
            }
            return slot;
        }
    }
    return nullptr;
}

void forget_inputs() {
    input_count = 0;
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
