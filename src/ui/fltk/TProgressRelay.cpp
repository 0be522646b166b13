/*
 * Keeps just the newest counts in atomics, so reports made before the window's thread gets round
 * to a wake-up merge into one display.
 */
#include "ui/fltk/TProgressRelay.h"

#include <FL/Fl.H>

#include <utility>

TProgressRelay::TProgressRelay(std::function<void(std::size_t, std::size_t)> show) : show_(std::move(show)) {}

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
    // A full queue drops this wake-up; the next report tries again.
    if (Fl::awake(&TProgressRelay::Arrived, this) != 0)
        pending_ = false;
}

void TProgressRelay::Arrived(void* data)
{
    auto* self = static_cast<TProgressRelay*>(data);
    // Cleared before the counts are read: a report landing during show_ then queues its own
    // wake-up instead of being skipped in Wake.
    self->pending_ = false;
    if (self->started_)
        self->show_(self->done_, self->total_);
}
