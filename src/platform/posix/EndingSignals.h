// The signals that end a process, and how a handler that tidies up first
// still ends it as the signal would have. Everything a handler calls here is
// async-signal-safe.
#pragma once

#include <csignal>

namespace kom {

// The signals whose default action ends the process (without a core dump
// being the point of them), which a process that leaves files behind
// catches to remove them first.
inline constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                         SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};

// For the end of a handler: the signal's default action comes back and the
// signal is raised again, so that once the handler returns the process ends
// as the signal would have ended it, and its parent sees that signal.
inline void EndAsSignalWould(int signal) noexcept
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// Puts `handler` on every ending signal. A signal the process was started
// with ignored stays ignored; while the handler runs, no other ending signal
// interrupts it half-way.
inline void HandleEndingSignals(void (*handler)(int)) noexcept
{
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        for (const int other : kEndingSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace kom
