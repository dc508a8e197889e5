#include "platform.h"

// long stays 32 bits on Windows, so fseek cannot reach positions past 2 GiB.
int seek_from_start(std::FILE *stream, std::uint32_t position) {
    return _fseeki64(stream, static_cast<__int64>(position), SEEK_SET) == 0 ? 0 : -1;
}
