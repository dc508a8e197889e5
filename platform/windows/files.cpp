#include "platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {
constexpr unsigned RANDOM_CHARACTERS = 6;
constexpr unsigned MOST_ATTEMPTS = 100;

// errno for a Windows error of the calls below, so that the message is
// the C library's text as on the other platforms.
int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return EISDIR;
    default:
        return EIO;
    }
}

int errno_of_last_error() {
    return errno_of(GetLastError());
}

// The wide form of a name, for the calls whose narrow forms stop at 260
// characters; false with errno set when it does not fit.
bool widen(const char *name, wchar_t (&wide)[PATH_SIZE]) {
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, PATH_SIZE) == 0) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// The length of the folder part of path, its last separator included.
std::size_t folder_length(const char *path) {
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/' || path[i] == '\\' || path[i] == ':') {
            length = i + 1;
        }
    }
    return length;
}

void random_characters(char *out) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long state = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    state += static_cast<unsigned long long>(now.QuadPart) ^
             static_cast<unsigned long long>(GetCurrentProcessId()) << 40;
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    unsigned long long bits = state ^ state >> 29;
    for (unsigned i = 0; i < RANDOM_CHARACTERS; ++i) {
        out[i] = alphabet[bits % (sizeof alphabet - 1)];
        bits /= sizeof alphabet - 1;
    }
}

// What stands at path: nothing (true, exists false), or a file that may be
// written, its handle type in type and, for a disk file, the path of the file
// a link leads to in final_path (PATH_SIZE bytes); or a refusal (false with
// errno set). A directory, a read-only file and one that another program
// holds are refused, as writing in place would refuse them.
bool look_at(const char *path, bool &exists, DWORD &type, char *final_path) {
    exists = false;
    wchar_t wide[PATH_SIZE];
    if (!widen(path, wide)) {
        return false;
    }
    const HANDLE handle =
        CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        const DWORD attributes = GetFileAttributesW(wide);
        errno =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                ? EISDIR
                : errno_of(error);
        return false;
    }
    type = GetFileType(handle);
    wchar_t resolved[PATH_SIZE];
    const DWORD length = GetFinalPathNameByHandleW(handle, resolved, PATH_SIZE, 0);
    if (length == 0 || length >= PATH_SIZE ||
        WideCharToMultiByte(CP_ACP, 0, resolved, -1, final_path, PATH_SIZE, nullptr, nullptr) ==
            0) {
        std::strcpy(final_path, path);
    }
    CloseHandle(handle);
    exists = true;
    return true;
}

// The temporary file may be removed while it is open (by the handler of
// Ctrl+C, say): it then goes when the last handle is closed.
std::FILE *create_temporary(PendingFile &file, const char *prefix) {
    const std::size_t folder = folder_length(file.final_name);
    const std::size_t prefix_length = std::strlen(prefix);
    if (folder + prefix_length + RANDOM_CHARACTERS >= PATH_SIZE) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(file.temp_name, file.final_name, folder);
    std::memcpy(file.temp_name + folder, prefix, prefix_length);
    char *random = file.temp_name + folder + prefix_length;
    random[RANDOM_CHARACTERS] = '\0';
    for (unsigned attempt = 0; attempt < MOST_ATTEMPTS; ++attempt) {
        random_characters(random);
        wchar_t wide[PATH_SIZE];
        if (!widen(file.temp_name, wide)) {
            return nullptr;
        }
        const HANDLE handle = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            errno = errno_of_last_error();
            if (errno == EEXIST) {
                continue;
            }
            return nullptr;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        std::FILE *stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
        if (stream == nullptr) {
            const int error = errno;
            if (fd < 0) {
                CloseHandle(handle);
            } else {
                _close(fd);
            }
            DeleteFileW(wide);
            errno = error;
        }
        return stream;
    }
    return nullptr;
}
} // namespace

std::FILE *open_pending(const char *name, const char *prefix, PendingFile &file) {
    file.folder = -1;
    file.temp_name[0] = '\0';
    if (std::strlen(name) >= PATH_SIZE) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    bool exists = false;
    DWORD type = FILE_TYPE_DISK;
    if (!look_at(name, exists, type, file.final_name)) {
        return nullptr;
    }
    if (exists && type != FILE_TYPE_DISK) {
        return std::fopen(name, "wb");
    }
    if (!exists) {
        std::strcpy(file.final_name, name);
    }
    std::FILE *stream = create_temporary(file, prefix);
    if (stream == nullptr) {
        file.temp_name[0] = '\0';
    }
    return stream;
}

bool written_in_place(const PendingFile &file) {
    return file.temp_name[0] == '\0';
}

// rename does not replace an existing file on Windows.
bool rename_pending(const PendingFile &file) {
    wchar_t from[PATH_SIZE];
    wchar_t to[PATH_SIZE];
    if (!widen(file.temp_name, from) || !widen(file.final_name, to)) {
        return false;
    }
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != 0) {
        return true;
    }
    errno = errno_of_last_error();
    return false;
}

void remove_pending(const PendingFile &file) {
    wchar_t wide[PATH_SIZE];
    if (file.temp_name[0] != '\0' && widen(file.temp_name, wide)) {
        DeleteFileW(wide);
    }
}

void release_pending(PendingFile &file) {
    file.temp_name[0] = '\0';
}

void set_binary_mode(std::FILE *stream) {
    _setmode(_fileno(stream), _O_BINARY);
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

bool is_regular_file(std::FILE *file) {
    struct _stat64 info;
    return _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFREG) != 0;
}
