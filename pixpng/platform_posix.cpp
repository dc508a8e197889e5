/*
 * Carries out the file operations by POSIX calls. A new file is made in the folder of its final
 * name, so that the later rename stays within one folder.
 */
#include "platform.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::FILE *create_unique_beside(const std::string &final_name, std::string &temp_name) {
    std::string pattern = final_name + ".tmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkstemp replaces the X's in place and needs a writable buffer that ends in a null character.
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        return nullptr;
    }
    // mkstemp gives 0600; a finished output gets the usual mode of a new file.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so the old mask is put back at once; a mask of 022
    // gives the file mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    temp_name = buffer.data();
    std::FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        // close and unlink may change errno, and the caller needs the reason from fdopen.
        const int error = errno;
        close(fd);
        unlink(temp_name.c_str());
        errno = error;
    }
    return file;
}

bool replace_file(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool is_directory(const std::string &path) {
    struct stat info;
    // stat follows symbolic links, so a link to a directory counts as a directory.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::int64_t file_size(std::FILE *file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0) {
        return -1;
    }
    return info.st_size;
}
