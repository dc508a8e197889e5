// The bell goes to standard error only when that is a terminal, so a
// redirected standard error stays empty.
#include "platform.h"

#include <cstdio>
#include <unistd.h>

void error_beep() {
    if (isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}
