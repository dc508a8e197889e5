// The single-byte stdio calls without the stream lock: one thread owns every
// stream. Each platform names them differently.
#pragma once

#include <cstdio>

#ifdef _WIN32
inline int get_unlocked(std::FILE *stream) {
    return _getc_nolock(stream);
}

inline int put_unlocked(int value, std::FILE *stream) {
    return _putc_nolock(value, stream);
}
#else
inline int get_unlocked(std::FILE *stream) {
    return getc_unlocked(stream);
}

inline int put_unlocked(int value, std::FILE *stream) {
    return putc_unlocked(value, stream);
}
#endif
