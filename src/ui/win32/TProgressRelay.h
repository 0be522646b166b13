// Carries an operation's progress from its worker thread to the window. The
// worker only stores numbers and posts a message to the window; at most one
// such message is waiting at a time, so a fast operation cannot flood the
// window's queue.
#pragma once

#include "ops/OperationOptions.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

class TProgressRelay final : public kom::ProgressObserver {
public:
    TProgressRelay() = default;
    TProgressRelay(const TProgressRelay&) = delete;
    TProgressRelay& operator=(const TProgressRelay&) = delete;

    // Where reports go: `message` posted to `window`. Before the first
    // operation starts.
    void Attach(HWND window, UINT message);

    // Called on the worker thread.
    void Started(std::size_t totalEntries, std::uint64_t totalBytes) override;
    void Advanced(std::size_t entriesDone, std::uint64_t bytesDone) override;

    // Forgets the last operation's numbers; on the window's thread, before
    // an operation starts.
    void Reset();

    // On the window's thread, for the posted message: entries done and the
    // total, once the running operation has started.
    std::optional<std::pair<std::size_t, std::size_t>> Arrived();

private:
    void Wake();

    HWND window_ = nullptr;
    UINT message_ = 0;
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> total_{0};
    std::atomic<bool> started_{false};
    std::atomic<bool> pending_{false};
};
