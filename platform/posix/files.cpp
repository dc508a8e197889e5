#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

std::FILE *create_unique_beside(const char *final_name, char *temp_name) {
    if (std::snprintf(temp_name, PATH_SIZE, "%s.tmp-XXXXXX", final_name) >=
        static_cast<int>(PATH_SIZE)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    const int fd = mkstemp(temp_name);
    if (fd < 0) {
        return nullptr;
    }
    // mkstemp gives 0600; a finished output gets the usual mode of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        unlink(temp_name);
        errno = error;
    }
    return file;
}

bool replace_file(const char *from, const char *to) {
    return std::rename(from, to) == 0;
}

bool is_directory(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::int64_t file_size(std::FILE *file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0) {
        return -1;
    }
    return info.st_size;
}
