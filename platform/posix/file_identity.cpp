/*
 * Identifies a file by its device and inode numbers, so two names or streams that lead to the same
 * file compare equal.
 */
#include "platform.h"

#include <sys/stat.h>

namespace {
FileIdentity identity_of(const struct stat &info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}
} // namespace

bool identity_of_stream(std::FILE *stream, FileIdentity &identity) {
    struct stat info;
    // Asks about the open descriptor, so a later rename does not matter; identity stays untouched
    // on failure.
    if (fstat(fileno(stream), &info) != 0) {
        return false;
    }
    identity = identity_of(info);
    return true;
}

// stat follows symbolic links, as opening the name for writing would.
bool identity_of_name(const char *name, FileIdentity &identity) {
    struct stat info;
    if (stat(name, &info) != 0) {
        return false;
    }
    identity = identity_of(info);
    return true;
}
