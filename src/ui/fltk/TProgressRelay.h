// Carries an operation's progress from its worker thread to the window.
// The worker only stores numbers and wakes the window's thread; at most one
// wake-up is pending at a time, so a fast operation cannot flood the queue.
#pragma once

#include "ops/OperationOptions.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

class TProgressRelay final : public kom::ProgressObserver {
public:
    // show(done, total) runs on the window's thread.
    explicit TProgressRelay(std::function<void(std::size_t done, std::size_t total)> show);
    TProgressRelay(const TProgressRelay&) = delete;
    TProgressRelay& operator=(const TProgressRelay&) = delete;

    // Called on the worker thread.
    void Started(std::size_t totalEntries, std::uint64_t totalBytes) override;
    void Advanced(std::size_t entriesDone, std::uint64_t bytesDone) override;

    // Forgets the last operation's numbers; on the window's thread, before
    // an operation starts.
    void Reset();

private:
    void Wake();
    static void Arrived(void* data);

    std::function<void(std::size_t, std::size_t)> show_;
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> total_{0};
    std::atomic<bool> started_{false};
    std::atomic<bool> pending_{false};
};
