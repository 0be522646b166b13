// Work on items in parallel, results taken strictly in item order.
//
// produce runs on worker threads; consume(i, result) runs on the calling
// thread in order 0, 1, 2, ... An OrderedSchedule says which items start
// first and where their results wait for their turn: results that wait in
// memory are bounded by the window, results parked elsewhere (a temporary
// file, or nothing but a "done" flag) are not, so a large item started
// early never holds the others back.
//
// The first failure in item order is rethrown on the calling thread once
// every worker has stopped. After a failure no item beyond it is started,
// and producers of such items see `cancelled` and may give up early: their
// results can no longer be used.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace kom {

// How many finished results may wait in memory for the writer. Each worker
// may finish a few results while the writer is busy with one large write,
// so four per worker keep every worker busy across such pauses, and four
// more cover the one the writer holds and those just being handed over. On
// two cores: 12 results. Past kMostWaiting the count stays put, so that
// what waits does not grow with the threads: a result that waits in
// memory is a small one (see CompressionSchedule), and the window's few
// dozen keep far more cores than a machine has busy; results past the
// window are parked, not held back.
inline constexpr std::size_t kMostWaiting = 64;

constexpr std::size_t PipelineWindow(unsigned threads)
{
    return std::min<std::size_t>(4 * static_cast<std::size_t>(threads == 0 ? 1 : threads) + 4, kMostWaiting);
}

struct OrderedSchedule {
    // The most results that may wait in memory at once, counted from the
    // moment their item is started until they are consumed (at least one).
    std::size_t window = 1;
    // Items whose results wait outside memory: these start first, in this
    // order (largest first gives the longest ones the most time); the
    // others start in item order after them.
    std::vector<std::size_t> parkedFirst;
    // When the window is full: start the next item anyway, telling its
    // producer to park the result outside memory (true), or wait for the
    // writer to make room (false).
    bool parkWhenFull = false;
};

// One item handed to a producer.
struct OrderedJob {
    std::size_t index;
    bool inMemory;                       // false: park the result outside memory
    const std::atomic<bool>& cancelled;  // set once the result can no longer be used
};

// Every item's result parked and started largest first: for work whose
// results are only "done" flags.
template <class SizeOf>
OrderedSchedule LargestFirst(std::size_t count, SizeOf sizeOf)
{
    OrderedSchedule schedule;
    schedule.parkedFirst.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        schedule.parkedFirst[i] = i;
    std::stable_sort(schedule.parkedFirst.begin(), schedule.parkedFirst.end(),
                     [&](std::size_t a, std::size_t b) { return sizeOf(a) > sizeOf(b); });
    return schedule;
}

template <class Result, class Produce, class Consume>
void RunOrdered(std::size_t count, unsigned threads, const OrderedSchedule& schedule, Produce produce,
                Consume consume)
{
    struct Slot {
        std::optional<Result> value;
        std::exception_ptr error;
        bool parked = false;     // in schedule.parkedFirst
        bool inMemory = false;   // counts against the window until consumed
        bool done = false;
    };
    struct Worker {
        std::atomic<bool> cancelled{false};
        std::size_t item = 0;
        bool busy = false;
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::vector<Slot> slots(count);
    for (const std::size_t i : schedule.parkedFirst)
        slots.at(i).parked = true;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t nextParked = 0;          // position in schedule.parkedFirst
    std::size_t nextInOrder = 0;         // the next item of the others
    std::size_t inMemory = 0;            // results in memory, started and not yet consumed
    std::size_t failedAt = count;        // the first failed item so far
    bool stopping = false;

    const std::size_t started = std::min<std::size_t>(threads == 0 ? 1 : threads, count);
    std::vector<std::unique_ptr<Worker>> workers;
    for (std::size_t t = 0; t < started; ++t)
        workers.push_back(std::make_unique<Worker>());

    // Under the lock: the next item to start and whether its result may
    // wait in memory; kNone when nothing is left, nullopt to wait.
    auto pick = [&]() -> std::optional<std::pair<std::size_t, bool>> {
        if (stopping)
            return std::pair{kNone, false};
        while (nextParked < schedule.parkedFirst.size()) {
            const std::size_t i = schedule.parkedFirst[nextParked++];
            if (i < failedAt)
                return std::pair{i, false};
        }
        while (nextInOrder < count && slots[nextInOrder].parked)
            ++nextInOrder;
        if (nextInOrder >= std::min(count, failedAt))
            return std::pair{kNone, false};
        if (inMemory < std::max<std::size_t>(schedule.window, 1)) {
            ++inMemory;
            slots[nextInOrder].inMemory = true;
            return std::pair{nextInOrder++, true};
        }
        if (schedule.parkWhenFull)
            return std::pair{nextInOrder++, false};
        return std::nullopt;
    };

    auto work = [&](Worker& self) {
        for (;;) {
            std::pair<std::size_t, bool> job;
            {
                std::unique_lock lock(mutex);
                std::optional<std::pair<std::size_t, bool>> next;
                changed.wait(lock, [&] { return (next = pick()).has_value(); });
                job = *next;
                if (job.first == kNone)
                    return;
                self.item = job.first;
                self.busy = true;
            }
            Slot result;
            try {
                const OrderedJob ordered{job.first, job.second, self.cancelled};
                if constexpr (std::is_invocable_v<Produce&, std::size_t, const std::atomic<bool>&>)
                    result.value.emplace(produce(ordered.index, ordered.cancelled));
                else
                    result.value.emplace(produce(ordered));
            } catch (...) {
                result.error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                slots[job.first].value = std::move(result.value);
                slots[job.first].error = result.error;
                slots[job.first].done = true;
                self.busy = false;
                if (!stopping)
                    self.cancelled = false;
                if (result.error && job.first < failedAt) {
                    failedAt = job.first;
                    for (const std::unique_ptr<Worker>& other : workers)
                        if (other->busy && other->item > failedAt)
                            other->cancelled = true;
                }
            }
            changed.notify_all();
        }
    };

    // Stops and joins the workers on every way out, also when consume throws.
    struct Joiner {
        std::vector<std::thread> threads;
        std::vector<std::unique_ptr<Worker>>& workers;
        std::mutex& mutex;
        bool& stopping;
        std::condition_variable& changed;
        ~Joiner()
        {
            {
                std::lock_guard lock(mutex);
                stopping = true;
                for (const std::unique_ptr<Worker>& worker : workers)
                    worker->cancelled = true;
            }
            changed.notify_all();
            for (std::thread& thread : threads)
                thread.join();
        }
    } joiner{{}, workers, mutex, stopping, changed};

    for (std::size_t t = 0; t < started; ++t)
        joiner.threads.emplace_back(work, std::ref(*workers[t]));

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
            if (slots[i].inMemory)
                --inMemory;
        }
        changed.notify_all();
    }
}

} // namespace kom
