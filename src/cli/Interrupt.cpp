/*
 * A signal handler sets one flag for the whole process, which callers read by reference; nothing
 * here clears it.
 */
#include "cli/Interrupt.h"

#include <csignal>

namespace kom::cli {

namespace {

std::atomic<bool> requested{false};
// A handler that needed a lock could wait forever on the thread it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int)
{
    requested.store(true);
}

} // namespace

void CatchInterrupts()
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}

const std::atomic<bool>& InterruptRequested()
{
    return requested;
}

} // namespace kom::cli
