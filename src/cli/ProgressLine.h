// A single progress line on a terminal's stderr, redrawn a few times a
// second once the work has taken longer than a second. Silent when stderr
// is not a terminal. The line is cleared by an escape sequence where
// stderr takes them, and by spaces where it does not (LineRedraw).
#pragma once

#include "ops/OperationOptions.h"

#include <chrono>
#include <string>

namespace kom::cli {

class ProgressLine final : public ProgressObserver {
public:
    ProgressLine(std::string verb, bool enabled);
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Clears the line, if shown, so that what is printed next starts a line
    // of its own. The destructor does the same.
    void Finish();

    void Started(std::size_t totalEntries, std::uint64_t totalBytes) override;
    void Advanced(std::size_t entriesDone, std::uint64_t bytesDone) override;

private:
    using Clock = std::chrono::steady_clock;
    std::string verb_;
    bool enabled_;
    bool escapes_;
    bool shown_ = false;
    std::size_t shownColumns_ = 0;   // the widest line drawn: what spaces must cover
    std::size_t totalEntries_ = 0;
    std::uint64_t totalBytes_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

} // namespace kom::cli
