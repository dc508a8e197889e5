#include "platform.h"

#include <csignal>

namespace {
const int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
void (*clean_up_on_signal)() = nullptr;

// While the records change, a signal waits in deferred_signal and is taken
// once they are whole again; this costs no system call, where blocking the
// signals would cost two on each change.
volatile sig_atomic_t holding = 0;
volatile sig_atomic_t deferred_signal = 0;

// Only async-signal-safe calls: the clean-up removes files by descriptor and
// name, and the process then ends as the signal's default would end it, so
// that the caller sees the signal.
void end_by_signal(int signal) {
    if (holding) {
        deferred_signal = signal;
        return;
    }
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
    struct sigaction handler = {};
    handler.sa_handler = end_by_signal;
    sigemptyset(&handler.sa_mask);
    for (int signal : TERMINATION_SIGNALS) {
        sigaddset(&handler.sa_mask, signal);
    }
    handler.sa_flags = SA_RESTART;
    for (int signal : TERMINATION_SIGNALS) {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaction(signal, &handler, nullptr);
        }
    }
}

void hold_termination_signals() {
    holding = 1;
}

void release_termination_signals() {
    holding = 0;
    if (deferred_signal != 0) {
        end_by_signal(deferred_signal);
    }
}
