#include "ui/fltk/TWorkerRunner.h"

#include <FL/Fl.H>

#include <chrono>
#include <utility>

TWorkerRunner::~TWorkerRunner()
{
    if (worker_.joinable())
        worker_.join();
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
            // The queue of awake calls is bounded; its end must not be lost.
            while (Fl::awake(&TWorkerRunner::Finished, this) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    } catch (...) {
        // No thread: the operation never ran.
        std::function<void(std::exception_ptr)> report = std::move(finished_);
        report(std::current_exception());
    }
}

void TWorkerRunner::Finished(void* data)
{
    auto* self = static_cast<TWorkerRunner*>(data);
    if (self->worker_.joinable())
        self->worker_.join();
    std::function<void(std::exception_ptr)> report = std::move(self->finished_);
    const std::exception_ptr error = std::exchange(self->error_, nullptr);
    if (report)
        report(error);
}
