#include "platform.h"

#include <csignal>

namespace {
const int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
void (*clean_up_on_signal)() = nullptr;
sigset_t mask_before_hold;

sigset_t termination_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : TERMINATION_SIGNALS) {
        sigaddset(&set, signal);
    }
    return set;
}

// Only async-signal-safe calls: the clean-up removes files by descriptor and
// name, and the process then ends as the signal's default would end it, so
// that the caller sees the signal.
void end_by_signal(int signal) {
    clean_up_on_signal();
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}
} // namespace

// A signal that the process was started with ignored (nohup's SIGHUP) stays
// ignored.
void on_termination_signals(void (*clean_up)()) {
    if (clean_up_on_signal != nullptr) {
        return;
    }
    clean_up_on_signal = clean_up;
    for (int signal : TERMINATION_SIGNALS) {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction handler = {};
        handler.sa_handler = end_by_signal;
        handler.sa_mask = termination_set();
        handler.sa_flags = SA_RESTART;
        sigaction(signal, &handler, nullptr);
    }
}

// The mask of before the hold comes back, so that signals blocked by whoever
// started the process stay blocked.
void hold_termination_signals() {
    const sigset_t set = termination_set();
    sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
}

void release_termination_signals() {
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}
