// Every name is taken relative to the descriptor of its folder, so that the
// temporary name stays short and every path the system takes still works,
// however long, and however the links on the way lead.
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifndef O_PATH
#define O_PATH O_RDONLY
#endif

namespace {
// A chain of symbolic links longer than the system follows is a loop.
constexpr int MOST_LINKS = 40;
constexpr unsigned RANDOM_CHARACTERS = 6;
constexpr unsigned MOST_ATTEMPTS = 100;

// Splits path into the folder's descriptor and the name in it; false with
// errno set. A path that ends in a slash names a folder.
bool open_folder_of(int from, const char *path, int &folder, char *name) {
    const char *slash = std::strrchr(path, '/');
    const char *base = slash == nullptr ? path : slash + 1;
    if (*base == '\0') {
        errno = EISDIR;
        return false;
    }
    const std::size_t base_length = std::strlen(base);
    if (base_length >= PATH_SIZE) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(name, base, base_length + 1);
    if (slash == nullptr) {
        folder = from == AT_FDCWD ? openat(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                  : fcntl(from, F_DUPFD_CLOEXEC, 0);
        return folder >= 0;
    }
    char folder_path[PATH_SIZE];
    const std::size_t folder_length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (folder_length >= sizeof folder_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(folder_path, path, folder_length);
    folder_path[folder_length] = '\0';
    folder = openat(from, folder_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folder >= 0;
}

// Moves file.folder and file.final_name along symbolic links to the entry
// that holds the data; info is that entry's, when it exists. false with errno.
bool follow_links(PendingFile &file, struct stat &info, bool &exists) {
    for (int hop = 0; hop <= MOST_LINKS; ++hop) {
        if (fstatat(file.folder, file.final_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            exists = false;
            return errno == ENOENT;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return true;
        }
        char target[PATH_SIZE];
        const ssize_t length = readlinkat(file.folder, file.final_name, target, sizeof target);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) {
            if (length >= 0) {
                errno = ENAMETOOLONG;
            }
            return false;
        }
        target[length] = '\0';
        int next = -1;
        const bool opened = open_folder_of(file.folder, target, next, file.final_name);
        close(file.folder);
        file.folder = next;
        if (!opened) {
            return false;
        }
    }
    errno = ELOOP;
    return false;
}

// Six characters that differ from one call, process and moment to the next;
// the exclusive create makes the name ours whatever they are.
void random_characters(char *out) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t state = static_cast<std::uint64_t>(getpid()) << 40;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    state += static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 20;
    state = state * 6364136223846793005u + 1442695040888963407u;
    std::uint64_t bits = state ^ state >> 29;
    for (unsigned i = 0; i < RANDOM_CHARACTERS; ++i) {
        out[i] = alphabet[bits % (sizeof alphabet - 1)];
        bits /= sizeof alphabet - 1;
    }
}

int create_temporary(PendingFile &file, const char *prefix, mode_t mode) {
    const std::size_t prefix_length = std::strlen(prefix);
    if (prefix_length + RANDOM_CHARACTERS >= sizeof file.temp_name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(file.temp_name, prefix, prefix_length);
    file.temp_name[prefix_length + RANDOM_CHARACTERS] = '\0';
    for (unsigned attempt = 0; attempt < MOST_ATTEMPTS; ++attempt) {
        random_characters(file.temp_name + prefix_length);
        const int fd = openat(file.folder, file.temp_name,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Root's runs keep the owner, anyone else keeps the group where allowed;
// otherwise the file is the runner's, as a new file would be. The mode is set
// after this, since a change of owner may clear bits.
void keep_owner(int fd, const struct stat &info) {
    if (fchown(fd, info.st_uid, info.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
        return;
    }
}

// Opening for writing is how today's file tells whether it may be replaced:
// a file the user may not write (a read-only one, a program running) is
// refused as it would be when written in place.
bool may_write(const PendingFile &file) {
    const int fd =
        openat(file.folder, file.final_name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}
} // namespace

std::FILE *open_pending(const char *name, const char *prefix, PendingFile &file) {
    file.folder = -1;
    file.temp_name[0] = '\0';
    struct stat info;
    bool exists = false;
    if (!open_folder_of(AT_FDCWD, name, file.folder, file.final_name) ||
        !follow_links(file, info, exists)) {
        const int error = errno;
        release_pending(file);
        errno = error;
        return nullptr;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        release_pending(file);
        errno = EISDIR;
        return nullptr;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        release_pending(file);
        return std::fopen(name, "wb");
    }
    if (exists && !may_write(file)) {
        const int error = errno;
        release_pending(file);
        errno = error;
        return nullptr;
    }
    const int fd = create_temporary(file, prefix, exists ? info.st_mode & 0777 : 0666);
    if (fd < 0) {
        const int error = errno;
        file.temp_name[0] = '\0';
        release_pending(file);
        errno = error;
        return nullptr;
    }
    if (exists) {
        keep_owner(fd, info);
        fchmod(fd, info.st_mode & 0777);
    }
    std::FILE *stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        remove_pending(file);
        release_pending(file);
        errno = error;
    }
    return stream;
}

bool rename_pending(const PendingFile &file) {
    return renameat(file.folder, file.temp_name, file.folder, file.final_name) == 0;
}

void remove_pending(const PendingFile &file) {
    if (file.folder >= 0 && file.temp_name[0] != '\0') {
        unlinkat(file.folder, file.temp_name, 0);
    }
}

void release_pending(PendingFile &file) {
    if (file.folder >= 0) {
        close(file.folder);
    }
    file.folder = -1;
    file.temp_name[0] = '\0';
}

bool written_in_place(const PendingFile &file) {
    return file.temp_name[0] == '\0';
}

void set_binary_mode(std::FILE *) {}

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

bool is_regular_file(std::FILE *file) {
    struct stat info;
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}
