#include "file_streams.h"

namespace {
// A run holds at most three files at once: two inputs and the pixel output.
constexpr unsigned STREAM_SLOTS = 4;
std::FILE *recorded_streams[STREAM_SLOTS];
// Every byte passes through single-byte calls; with the default buffer of a
// few KiB the system calls would cost more than the conversion.
constexpr std::size_t STREAM_BUFFER_SIZE = 256 * 1024;
char stream_buffers[STREAM_SLOTS][STREAM_BUFFER_SIZE];

bool is_standard_stream(const std::FILE *stream) {
    return stream == stdin || stream == stdout || stream == stderr;
}

void forget_stream(const std::FILE *stream) {
    for (std::FILE *&slot : recorded_streams) {
        if (slot == stream) {
            slot = nullptr;
            return;
        }
    }
}
} // namespace

std::FILE *open_file(const char *name, const char *mode) {
    for (unsigned i = 0; i < STREAM_SLOTS; ++i) {
        if (recorded_streams[i] == nullptr) {
            std::FILE *stream = std::fopen(name, mode);
            if (stream != nullptr) {
                std::setvbuf(stream, stream_buffers[i], _IOFBF, STREAM_BUFFER_SIZE);
            }
            recorded_streams[i] = stream;
            return stream;
        }
    }
    return nullptr;
}

int close_file(std::FILE *stream) {
    forget_stream(stream);
    // Some C runtimes return 0 from fclose after a failed final flush, so the
    // flush and the error flag are tested on their own first.
    const int flushed = std::fflush(stream);
    const int failed = std::ferror(stream);
    const int closed = std::fclose(stream);
    return (flushed == 0 && failed == 0 && closed == 0) ? 0 : -1;
}

void close_all_files() {
    for (std::FILE *&slot : recorded_streams) {
        if (slot != nullptr && !is_standard_stream(slot)) {
            std::fclose(slot);
        }
        slot = nullptr;
    }
}

unsigned open_file_count() {
    unsigned count = 0;
    for (const std::FILE *slot : recorded_streams) {
        count += slot != nullptr;
    }
    return count;
}
