// How an operation is run and its end reported: at once, or on a worker.
#pragma once

#include <exception>
#include <functional>

namespace kom::ui {

// Runs one operation and reports its end. Run never throws: it calls
// finished exactly once, on the thread that called Run, with what work threw
// (null when work returned normally). finished may come before Run returns.
class OperationRunner {
public:
    virtual ~OperationRunner() = default;
    virtual void Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished) = 0;
};

// Runs the work at once on the calling thread.
class InlineRunner final : public OperationRunner {
public:
    void Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished) override;
};

} // namespace kom::ui
