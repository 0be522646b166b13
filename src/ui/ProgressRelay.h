// Carries an operation's progress from its worker threads to the window. The
// workers only add up numbers and wake the window's thread; at most one
// wake-up is waiting at a time, so a fast operation cannot flood the queue.
#pragma once

#include "ops/OperationOptions.h"
#include "ui/WakeWindow.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace kom::ui {

struct ProgressNumbers {
    std::size_t entriesDone = 0;
    std::size_t entriesTotal = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
};

class ProgressRelay final : public ProgressObserver {
public:
    ProgressRelay() = default;
    ProgressRelay(const ProgressRelay&) = delete;
    ProgressRelay& operator=(const ProgressRelay&) = delete;

    // How the window is woken; before the first operation starts. A lost
    // wake-up (full queue) is made up for by the next report.
    void SetWake(WakeWindow wake) { wake_ = std::move(wake); }

    // Called on the operation's threads.
    void Started(std::size_t totalEntries, std::uint64_t totalBytes) override;
    void Advanced(std::size_t entriesDone, std::uint64_t bytesDone) override;
    void Worked(std::uint64_t bytes) override;

    // Forgets the last operation's numbers; on the window's thread, before
    // an operation starts.
    void Reset();

    // On the window's thread, for the wake-up: the numbers so far, once the
    // running operation has started. Bytes done are those worked through,
    // or those of the entries done when that is more.
    std::optional<ProgressNumbers> Arrived();

private:
    void Wake();

    WakeWindow wake_;
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> total_{0};
    std::atomic<std::uint64_t> bytesWorked_{0};
    std::atomic<std::uint64_t> bytesOfEntries_{0};
    std::atomic<std::uint64_t> bytesTotal_{0};
    std::atomic<bool> started_{false};
    std::atomic<bool> pending_{false};
};

} // namespace kom::ui
