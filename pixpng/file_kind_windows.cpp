/*
 * Tells a regular file by its mode; a failed call gives false.
 */
#include "file_kind.h"

#include <sys/stat.h>

bool is_regular_file(std::FILE *file) {
    struct _stat64 info;
    return _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFREG) != 0;
}
