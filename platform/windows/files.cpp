#include "platform.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {
// errno for the last Windows error of the calls below, so that the message is
// the C library's text as on the other platforms.
int errno_of_last_error() {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

} // namespace

std::FILE *create_unique_beside(const char *final_name, char *temp_name) {
    // The exclusive create makes the name ours; a clash only tries the next one.
    const unsigned long seed = GetCurrentProcessId() * 7919UL + GetTickCount();
    for (unsigned long attempt = 0; attempt < 1000; ++attempt) {
        if (std::snprintf(temp_name, PATH_SIZE, "%s.tmp-%08lx", final_name,
                          seed + attempt * 104729UL) >= static_cast<int>(PATH_SIZE)) {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        const int fd =
            _open(temp_name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return nullptr;
        }
        std::FILE *file = _fdopen(fd, "wb");
        if (file == nullptr) {
            const int error = errno;
            _close(fd);
            _unlink(temp_name);
            errno = error;
            return nullptr;
        }
        return file;
    }
    errno = EEXIST;
    return nullptr;
}

bool replace_file(const char *from, const char *to) {
    // rename does not replace an existing file on Windows.
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0) {
        return true;
    }
    errno = errno_of_last_error();
    return false;
}

bool is_directory(const char *path) {
    struct _stat64 info;
    return _stat64(path, &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
}

std::int64_t file_size(std::FILE *file) {
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) != 0) {
        return -1;
    }
    return info.st_size;
}
