/*
 * Tells a regular file by fstat; a failed call gives false.
 */
#include "file_kind.h"

#include <sys/stat.h>

bool is_regular_file(std::FILE *file) {
    struct stat info;
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}
