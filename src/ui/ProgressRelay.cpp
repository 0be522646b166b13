/*
 * Worker threads store their numbers in atomics and then call Wake; the window's thread answers
 * the wake-up with Arrived, which allows the next one.
 */
#include "ui/ProgressRelay.h"

#include <algorithm>

namespace kom::ui {

void ProgressRelay::Started(std::size_t totalEntries, std::uint64_t totalBytes)
{
    total_ = totalEntries;
    bytesTotal_ = totalBytes;
    started_ = true;
    Wake();
}

void ProgressRelay::Advanced(std::size_t entriesDone, std::uint64_t bytesDone)
{
    done_ = entriesDone;
    bytesOfEntries_ = bytesDone;
    Wake();
}

void ProgressRelay::Worked(std::uint64_t bytes)
{
    bytesWorked_.fetch_add(bytes, std::memory_order_relaxed);
    Wake();
}

void ProgressRelay::Reset()
{
    started_ = false;
    done_ = 0;
    total_ = 0;
    bytesWorked_ = 0;
    bytesOfEntries_ = 0;
    bytesTotal_ = 0;
}

void ProgressRelay::Wake()
{
    // An old value of true means a wake-up is still waiting.
    if (pending_.exchange(true))
        return;
    if (!wake_())
        pending_ = false;
}

std::optional<ProgressNumbers> ProgressRelay::Arrived()
{
    // Cleared before the numbers are read, so a report landing during the reads queues a new
    // wake-up.
    pending_ = false;
    if (!started_)
        return std::nullopt;
    return ProgressNumbers{done_.load(), total_.load(), std::max(bytesWorked_.load(), bytesOfEntries_.load()),
                           bytesTotal_.load()};
}

} // namespace kom::ui
