// Runs an operation on a worker thread while the window keeps painting.
// The worker touches no window: its end reaches the window's thread as a
// posted message, whose handler calls Finished.
#pragma once

#include "ui/DropFiles.h"

#include <windows.h>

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

    // Where the end is reported: `message` posted to `window`. Before the
    // first Run.
    void Attach(HWND window, UINT message);

    // One operation at a time: the window accepts no drop while one runs.
    void Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished) override;

    // On the window's thread, when the posted message arrives.
    void Finished();

private:
    HWND window_ = nullptr;
    UINT message_ = 0;
    std::thread worker_;
    std::function<void(std::exception_ptr)> finished_;
    std::exception_ptr error_;   // written by the worker, read after join
};
