#include "ui/win32/TWorkerRunner.h"

#include <utility>

TWorkerRunner::~TWorkerRunner()
{
    if (worker_.joinable())
        worker_.join();
}

void TWorkerRunner::Attach(HWND window, UINT message)
{
    window_ = window;
    message_ = message;
}

void TWorkerRunner::Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished)
{
    // A previous worker has reported its end already; only its thread is left.
    if (worker_.joinable())
        worker_.join();
    error_ = nullptr;
    finished_ = std::move(finished);
    try {
        worker_ = std::thread([this, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                error_ = std::current_exception();
            }
            // The end must not be lost to a full queue; a window that is
            // gone has no one left to tell.
            while (!PostMessageW(window_, message_, 0, 0) && GetLastError() == ERROR_NOT_ENOUGH_QUOTA)
                Sleep(10);
        });
    } catch (...) {
        // No thread: the operation never ran.
        std::function<void(std::exception_ptr)> report = std::move(finished_);
        report(std::current_exception());
    }
}

void TWorkerRunner::Finished()
{
    if (worker_.joinable())
        worker_.join();
    std::function<void(std::exception_ptr)> report = std::move(finished_);
    const std::exception_ptr error = std::exchange(error_, nullptr);
    if (report)
        report(error);
}
