// Runs an operation on a worker thread while the window keeps painting.
// The worker touches no widget: its end reaches the window's thread through
// Fl::awake, which needs Fl::lock() to have been called before the first Run.
#pragma once

#include "ui/DropFiles.h"

#include <exception>
#include <functional>
#include <thread>

class TWorkerRunner final : public kom::ui::OperationRunner {
public:
    TWorkerRunner() = default;
    TWorkerRunner(const TWorkerRunner&) = delete;
    TWorkerRunner& operator=(const TWorkerRunner&) = delete;
    // Waits for a running operation to end; its end is then not reported.
    ~TWorkerRunner() override;

    // One operation at a time: the window accepts no drop while one runs.
    void Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished) override;

private:
    static void Finished(void* data);   // on the window's thread

    std::thread worker_;
    std::function<void(std::exception_ptr)> finished_;
    std::exception_ptr error_;          // written by the worker, read after join
};
