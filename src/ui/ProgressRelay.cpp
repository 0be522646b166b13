#include "ui/ProgressRelay.h"

namespace kom::ui {

void ProgressRelay::Started(std::size_t totalEntries, std::uint64_t)
{
    total_ = totalEntries;
    done_ = 0;
    started_ = true;
    Wake();
}

void ProgressRelay::Advanced(std::size_t entriesDone, std::uint64_t)
{
    done_ = entriesDone;
    Wake();
}

void ProgressRelay::Reset()
{
    started_ = false;
    done_ = 0;
    total_ = 0;
}

void ProgressRelay::Wake()
{
    if (pending_.exchange(true))
        return;
    if (!wake_())
        pending_ = false;
}

std::optional<std::pair<std::size_t, std::size_t>> ProgressRelay::Arrived()
{
    pending_ = false;
    if (!started_)
        return std::nullopt;
    return std::make_pair(done_.load(), total_.load());
}

} // namespace kom::ui
