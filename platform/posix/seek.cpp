#include "platform.h"

// With _FILE_OFFSET_BITS=64 off_t holds every position up to 4 GiB, where a
// 32-bit long would turn those past 2 GiB negative.
int seek_from_start(std::FILE *stream, std::uint32_t position) {
    return fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0 ? 0 : -1;
}
