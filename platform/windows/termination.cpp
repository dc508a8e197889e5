#include "platform.h"

#include <csignal>

namespace {
const int TERMINATION_SIGNALS[] = {SIGINT, SIGBREAK, SIGTERM};
void (*clean_up_on_signal)() = nullptr;

// The C runtime runs this for Ctrl+C and Ctrl+Break, on a thread of its own.
void end_by_signal(int signal) {
    clean_up_on_signal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
} // namespace

void on_termination_signals(void (*clean_up)()) {
    if (clean_up_on_signal != nullptr) {
        return;
    }
    clean_up_on_signal = clean_up;
    for (int signal : TERMINATION_SIGNALS) {
        std::signal(signal, end_by_signal);
    }
}

// Windows delivers these on another thread and cannot hold them; a record
// half made costs at most one temporary file left behind.
void hold_termination_signals() {}

void release_termination_signals() {}
