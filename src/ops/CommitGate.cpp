/*
 * Keeps commits and holds apart with one mutex and one condition variable: Enter waits for held_
 * to clear and counts its commit in underWay_, the Passage's destructor takes it off again, and
 * Hold waits for that count to reach 0.
 */
#include "ops/CommitGate.h"

#include "platform/Error.h"

namespace kom {

void CommitGate::Hold()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Set before the wait, so that no new commit enters while those under way finish.
    held_ = true;
    ++holding_;
    changed_.wait(lock, [this] { return underWay_ == 0; });
    --holding_;
}

void CommitGate::Release()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

CommitGate::Passage::~Passage()
{
    if (gate_ == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> lock(gate_->mutex_);
        --gate_->underWay_;
    }
    // Hold and Enter wait on the same variable for different conditions, so waking just one could
    // wake the wrong one.
    gate_->changed_.notify_all();
}

CommitGate::Passage CommitGate::Enter(const std::atomic<bool>* stop, const std::filesystem::path& path)
{
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.wait(lock, [this] { return !held_; });
    --waiting_;
    // Read after the wait: a stop asked for while the gate was held counts.
    if (stop != nullptr && stop->load())
        throw Error(path, _(kInterrupted));
    ++underWay_;
    return Passage(this);
}

bool CommitGate::HoldWaits() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return holding_ > 0;
}

std::size_t CommitGate::Waiting() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

} // namespace kom
