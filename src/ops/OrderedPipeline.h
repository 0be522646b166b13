// Work on items in parallel, results taken strictly in item order.
//
// produce(i, cancelled) runs on worker threads, never more than `window`
// items ahead of the consumer, so that finished results waiting for their
// turn stay bounded. consume(i, result) runs on the calling thread in order
// 0, 1, 2, ... The first failure in item order is rethrown on the calling
// thread once every worker has stopped; `cancelled` tells long producers
// to give up early.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kom {

template <class Result, class Produce, class Consume>
void RunOrdered(std::size_t count, unsigned threads, std::size_t window, Produce produce, Consume consume)
{
    struct Slot {
        std::optional<Result> value;
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Slot> slots(count);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t consumed = 0;
    std::atomic<bool> cancelled{false};

    auto work = [&] {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return cancelled || next >= count || next < consumed + window; });
                if (cancelled || next >= count)
                    return;
                i = next++;
            }
            Slot result;
            try {
                result.value.emplace(produce(i, cancelled));
            } catch (...) {
                result.error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                slots[i].value = std::move(result.value);
                slots[i].error = result.error;
                slots[i].done = true;
            }
            changed.notify_all();
        }
    };

    struct Workers {
        std::vector<std::thread> threads;
        std::atomic<bool>& cancelled;
        std::mutex& mutex;
        std::condition_variable& changed;
        ~Workers()
        {
            {
                std::lock_guard lock(mutex);
                cancelled = true;
            }
            changed.notify_all();
            for (std::thread& thread : threads)
                thread.join();
        }
    } workers{{}, cancelled, mutex, changed};

    const std::size_t started = std::min<std::size_t>(threads == 0 ? 1 : threads, count);
    for (std::size_t t = 0; t < started; ++t)
        workers.threads.emplace_back(work);

    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slots[i].done; });
        }
        if (slots[i].error)
            std::rethrow_exception(slots[i].error);
        consume(i, *slots[i].value);
        slots[i].value.reset();
        {
            std::lock_guard lock(mutex);
            consumed = i + 1;
        }
        changed.notify_all();
    }
}

} // namespace kom
