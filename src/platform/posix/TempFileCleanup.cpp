#include "platform/TempFileRegistry.h"

#include <csignal>

namespace kom {

namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};

extern "C" void RemoveAndEnd(int signal)
{
    EndTempFiles();
    // The default action, once this handler returns: the process ends as
    // the signal would have ended it, and its parent sees that signal.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

} // namespace

void RemoveTempFilesWhenEnded()
{
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        // A signal the process was started with ignored stays ignored.
        if (current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        // No other ending signal interrupts the removal half-way.
        for (const int other : kEndingSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

} // namespace kom
