// One worker thread that runs the newest of the jobs handed to it: a job
// handed over while another runs stops that one (its stop flag is set) and
// replaces any that waits. Only the newest job's result is delivered; the
// window's thread takes it when woken. Used for the preview, which follows
// the selection.
#pragma once

#include "ui/WakeWindow.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace kom::view {

template <class Result>
class LatestJob {
public:
    using Job = std::function<Result(const std::atomic<bool>& stop)>;

    explicit LatestJob(ui::WakeWindow wake) : wake_(std::move(wake)), thread_([this] { Run(); }) {}
    ~LatestJob()
    {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
            if (running_)
                running_->store(true);
        }
        changed_.notify_all();
        thread_.join();
    }
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    // Hands a job over; the one running is told to stop and no earlier
    // result is delivered after this.
    void Submit(Job job)
    {
        {
            const std::lock_guard lock(mutex_);
            ++generation_;
            pending_ = std::move(job);
            result_.reset();
            if (running_)
                running_->store(true);
        }
        changed_.notify_all();
    }

    // Stops the job running and drops what waits, delivering nothing.
    void Cancel()
    {
        const std::lock_guard lock(mutex_);
        ++generation_;
        pending_ = nullptr;
        result_.reset();
        if (running_)
            running_->store(true);
    }

    // On the window's thread, after a wake: the newest job's result, once.
    std::optional<Result> Take()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(result_, std::nullopt);
    }

private:
    void Run()
    {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return ending_ || pending_ != nullptr; });
            if (ending_)
                return;
            Job job = std::exchange(pending_, nullptr);
            const std::uint64_t generation = generation_;
            auto stop = std::make_shared<std::atomic<bool>>(false);
            running_ = stop;
            lock.unlock();
            std::optional<Result> result;
            try {
                result = job(*stop);
            } catch (...) {
                // A job reports its failures in its result.
            }
            lock.lock();
            running_.reset();
            if (generation == generation_ && !stop->load() && result) {
                result_ = std::move(result);
                lock.unlock();
                // A full queue of wake-ups: the window is woken by the next.
                while (!wake_() && !ending_.load()) {
                    std::this_thread::yield();
                }
                lock.lock();
            }
        }
    }

    ui::WakeWindow wake_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Job pending_;
    std::shared_ptr<std::atomic<bool>> running_;
    std::optional<Result> result_;
    std::uint64_t generation_ = 0;
    std::atomic<bool> ending_{false};
    std::thread thread_;   // last: starts once the rest is made
};

} // namespace kom::view
