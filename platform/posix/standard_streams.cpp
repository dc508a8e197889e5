#include "platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
bool is_closed(int fd) {
    return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// open() takes the lowest free number, which is fd itself once every lower
// descriptor is in use; a stray other number is moved into place.
bool fill_with_null_device(int fd) {
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
        return false;
    }
    if (opened == fd) {
        return true;
    }
    const bool moved = dup2(opened, fd) == fd;
    close(opened);
    return moved;
}
} // namespace

bool guard_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (is_closed(fd) && !fill_with_null_device(fd)) {
            return false;
        }
    }
    return true;
}
