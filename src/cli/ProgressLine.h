// A single progress line on a terminal's stderr, redrawn a few times a
// second once the work has taken a second, with the bytes every worker has
// worked through (Worked), inside a large entry too, not only the entries
// placed in table order. Silent when stderr is not a terminal. The line is cleared by an escape sequence where
// stderr takes them, and by spaces where it does not (LineRedraw).
#pragma once

#include "ops/OperationOptions.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace kom::cli {

class ProgressLine final : public ProgressObserver {
public:
    using Clock = std::chrono::steady_clock;

    ProgressLine(std::string verb, bool enabled);
    // Always drawn, to out, with the time now gives: for tests.
    ProgressLine(std::string verb, std::FILE* out, bool escapes, std::function<Clock::time_point()> now);
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Clears the line, if shown, so that what is printed next starts a line
    // of its own. The destructor does the same.
    void Finish();

    void Started(std::size_t totalEntries, std::uint64_t totalBytes) override;
    void Advanced(std::size_t entriesDone, std::uint64_t bytesDone) override;
    // From any thread; draws when it is time, unless another thread is drawing.
    void Worked(std::uint64_t bytes) override;

private:
    // Under mutex_.
    void Draw();

    std::string verb_;
    std::FILE* out_;
    bool enabled_;
    bool escapes_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::atomic<std::uint64_t> bytesWorked_{0};
    std::size_t entriesDone_ = 0;
    std::uint64_t bytesOfEntries_ = 0;   // of the entries placed
    bool shown_ = false;
    std::size_t shownColumns_ = 0;   // the widest line drawn: what spaces must cover
    std::size_t totalEntries_ = 0;
    std::uint64_t totalBytes_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

} // namespace kom::cli
