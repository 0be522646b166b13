// Ctrl-C and termination requests become a flag that the operations poll,
// so that they stop cleanly and leave no temporary file behind.
#pragma once

#include <atomic>

namespace kom::cli {

void CatchInterrupts();
const std::atomic<bool>& InterruptRequested();

// The exit status after an interrupt, as shells expect.
constexpr int kInterruptedStatus = 130;

} // namespace kom::cli
