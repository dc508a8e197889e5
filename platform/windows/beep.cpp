// The system's error alert sound. MessageBeep only queues it and returns, so
// the run never waits, and its result would change nothing.
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

void error_beep() {
    MessageBeep(MB_ICONERROR);
}
