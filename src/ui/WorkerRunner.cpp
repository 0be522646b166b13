#include "ui/WorkerRunner.h"

#include <chrono>
#include <utility>

namespace kom::ui {

WorkerRunner::~WorkerRunner()
{
    if (worker_.joinable())
        worker_.join();
}

void WorkerRunner::Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished)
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
            // The end must not be lost to a full queue.
            while (!wake_())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    } catch (...) {
        // No thread: the operation never ran.
        std::function<void(std::exception_ptr)> report = std::move(finished_);
        report(std::current_exception());
    }
}

void WorkerRunner::Finished()
{
    if (worker_.joinable())
        worker_.join();
    std::function<void(std::exception_ptr)> report = std::move(finished_);
    const std::exception_ptr error = std::exchange(error_, nullptr);
    if (report)
        report(error);
}

} // namespace kom::ui
