// Runs an operation on a worker thread while the window keeps painting.
// The worker touches no window: its end reaches the window's thread through
// a wake-up that each toolkit supplies (a posted message, Fl::awake), whose
// handler there calls Finished.
#pragma once

#include "ui/OperationRunner.h"
#include "ui/WakeWindow.h"

#include <exception>
#include <functional>
#include <thread>

namespace kom::ui {

class WorkerRunner final : public OperationRunner {
public:
    WorkerRunner() = default;
    WorkerRunner(const WorkerRunner&) = delete;
    WorkerRunner& operator=(const WorkerRunner&) = delete;
    // Waits for a running operation to end; its end is then not reported.
    ~WorkerRunner() override;

    // How the end is reported; before the first Run.
    void SetWake(WakeWindow wake) { wake_ = std::move(wake); }

    // One operation at a time: the window accepts no drop while one runs.
    void Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished) override;

    // On the window's thread, when the wake-up arrives.
    void Finished();

private:
    WakeWindow wake_;
    std::thread worker_;
    std::function<void(std::exception_ptr)> finished_;
    std::exception_ptr error_;   // written by the worker, read after join
};

} // namespace kom::ui
