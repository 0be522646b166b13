/*
 * Stores the latest counts in atomics and posts one wake-up message for however many reports
 * arrive before the window reads them.
 */
#include "ui/win32/TProgressRelay.h"

void TProgressRelay::Attach(HWND window, UINT message)
{
    window_ = window;
    message_ = message;
}

void TProgressRelay::Started(std::size_t totalEntries, std::uint64_t)
{
    total_ = totalEntries;
    done_ = 0;
    started_ = true;
    Wake();
}

void TProgressRelay::Advanced(std::size_t entriesDone, std::uint64_t)
{
    done_ = entriesDone;
    Wake();
}

void TProgressRelay::Reset()
{
    started_ = false;
    done_ = 0;
    total_ = 0;
}

void TProgressRelay::Wake()
{
    if (pending_.exchange(true))
        return;
    // A full queue or a closed window loses this report; the next one
    // tries again.
    if (!PostMessageW(window_, message_, 0, 0))
        pending_ = false;
}

std::optional<std::pair<std::size_t, std::size_t>> TProgressRelay::Arrived()
{
    // Cleared before the numbers are read, so a report arriving meanwhile posts a new message and
    // its count is not missed.
    pending_ = false;
    if (!started_)
        return std::nullopt;
    return std::make_pair(done_.load(), total_.load());
}
