/*
 * Checks RunOrdered, which lets several threads produce items while their results reach the
 * consumer strictly in item order. A schedule sets how many finished results may wait in memory,
 * which items start first as parked ones, and whether further items are parked or held back when
 * the window is full. Most tests steer the threads with shared counters and flags: a producer or
 * consumer waits in WaitUntil until others have got far enough, which fixes the order of events
 * without guessing at delays. The failure tests then look at what was rethrown, started, cancelled
 * and consumed.
 */
#include "ops/OrderedPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kom {
namespace {

using namespace std::chrono_literals;

// Waits until condition holds; false if it still does not after a long
// while, so that a broken pipeline fails the test instead of hanging it.
bool WaitUntil(const std::function<bool()>& condition)
{
    // The condition is called again and again on the waiting thread with no lock held, so it must
    // take the locks it needs itself. A caller that ignores the result simply goes on after 30
    // seconds.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

OrderedSchedule InOrder(std::size_t window, bool parkWhenFull = false)
{
    OrderedSchedule schedule;
    schedule.window = window;
    schedule.parkWhenFull = parkWhenFull;
    return schedule;
}

OrderedSchedule EverySeventhFirst(std::size_t count, std::size_t window)
{
    OrderedSchedule schedule = InOrder(window);
    // Comparing before the decrement lets an unsigned i run down to 0 without wrapping. For 150
    // items this gives 143, 136 and so on to 3: the start order runs against the order of
    // consumption.
    for (std::size_t i = count; i-- > 0;)
        if (i % 7 == 3)
            schedule.parkedFirst.push_back(i);
    return schedule;
}

// The producers of one run: which items started, and how many producers
// are running now.
class Producers {
public:
    // Called first by a producer: records its item and counts it as running
    // until the returned guard goes out of scope.
    [[nodiscard]] auto Enter(std::size_t item)
    {
        {
            std::lock_guard lock(mutex_);
            started_.push_back(item);
        }
        // Counted outside the lock since the counter is atomic. The guard is built straight into
        // the caller's variable, never copied, so its destructor takes the item off exactly once,
        // also when the producer throws.
        ++running_;
        struct Leave {
            std::atomic<int>& running;
            ~Leave() { --running; }
        };
        return Leave{running_};
    }
    std::size_t StartedCount()
    {
        std::lock_guard lock(mutex_);
        return started_.size();
    }
    // The items started, sorted; once the run is over.
    std::vector<std::size_t> Started()
    {
        std::vector<std::size_t> sorted = started_;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    int Running() const { return running_; }

private:
    // Guards started_ only; running_ is atomic and is read without it.
    std::mutex mutex_;
    std::vector<std::size_t> started_;
    std::atomic<int> running_{0};
};

struct ScheduleCase {
    std::string name;
    OrderedSchedule schedule;
};

std::vector<ScheduleCase> Schedules(std::size_t count)
{
    std::mt19937 random(7);
    std::vector<unsigned> sizes(count);
    for (unsigned& size : sizes)
        size = random() % 1000;
    return {
        {"in order, waiting for room", InOrder(3)},
        {"in order, parking when full", InOrder(2, true)},
        {"some parked first", EverySeventhFirst(count, 4)},
        {"all parked, largest first", LargestFirst(count, [sizes](std::size_t i) { return sizes[i]; })},
    };
}

TEST(OrderedPipelineTest, ConsumesStrictlyInItemOrderUnderRandomDelays)
{
    constexpr std::size_t kCount = 150;
    for (const ScheduleCase& scheduleCase : Schedules(kCount)) {
        for (const unsigned threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(scheduleCase.name + ", threads " + std::to_string(threads));
            std::vector<std::size_t> consumed;
            RunOrdered<std::size_t>(
                kCount, threads, scheduleCase.schedule,
                [](const OrderedJob& job) {
                    // Seeded by the item, so its delay of 0 to 399 microseconds is the same
                    // whichever thread takes it.
                    std::mt19937 random(static_cast<unsigned>(job.index));
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
                    // Made from the index, so a result handed over under the wrong item shows:
                    // item 4 must arrive as 13.
                    return job.index * 3 + 1;
                },
                [&](std::size_t i, std::size_t value) {
                    EXPECT_EQ(value, i * 3 + 1);
                    // No lock: this relies on consumer calls never overlapping.
                    consumed.push_back(i);
                });
            ASSERT_EQ(consumed.size(), kCount);
            for (std::size_t i = 0; i < kCount; ++i)
                ASSERT_EQ(consumed[i], i);
        }
    }
}

TEST(OrderedPipelineTest, NeverMoreFinishedResultsInMemoryThanTheWindow)
{
    struct Case {
        unsigned threads;
        std::size_t window;
        bool parkWhenFull;
    };
    for (const Case& c : {Case{2, 3, false}, Case{4, 1, false}, Case{8, 5, false}, Case{3, 2, true},
                          Case{8, 4, true}}) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + ", window " + std::to_string(c.window) +
                     (c.parkWhenFull ? ", parking when full" : ", waiting for room"));
        std::mutex mutex;
        // vector<bool> packs several items into one word, so even writes for different items need
        // the mutex.
        std::vector<bool> inMemory(120);
        std::size_t waiting = 0;
        std::size_t mostWaiting = 0;
        std::size_t started = 0;
        bool windowFilled = true;
        RunOrdered<int>(
            inMemory.size(), c.threads, InOrder(c.window, c.parkWhenFull),
            [&](const OrderedJob& job) {
                std::lock_guard lock(mutex);
                ++started;
                inMemory[job.index] = job.inMemory;
                // Counted while the item is still in its producer, taken off in the consumer: the
                // count covers each result kept in memory from just before it is finished until it
                // is consumed. Parked results are never counted.
                if (job.inMemory)
                    mostWaiting = std::max(mostWaiting, ++waiting);
                return 0;
            },
            [&](std::size_t i, int) {
                // The writer takes each result only once the producers have
                // run as far ahead as they may: the window is full (or holds
                // every item left), or every item is started (the others
                // parked), so the bound is tested at every step.
                const std::size_t full = std::min(c.window, inMemory.size() - i);
                // Once a wait has failed the && skips the later ones, so a broken pipeline costs
                // 30 seconds rather than 30 for each of the 120 items.
                windowFilled = windowFilled && WaitUntil([&] {
                    std::lock_guard lock(mutex);
                    return waiting >= full || started == inMemory.size();
                });
                std::lock_guard lock(mutex);
                if (inMemory[i])
                    --waiting;
            });
        EXPECT_TRUE(windowFilled) << "the producers never filled the window";
        EXPECT_EQ(mostWaiting, c.window);
    }
}

TEST(OrderedPipelineTest, ItemsBehindAParkedOneAreParkedWhenTheWindowIsFullNotStalled)
{
    // Item 0 finishes only once every other item has been produced, which
    // needs them all to start while nothing can be consumed.
    constexpr std::size_t kCount = 40;
    OrderedSchedule schedule = InOrder(4, true);
    schedule.parkedFirst = {0};
    std::atomic<std::size_t> produced{0};
    std::mutex mutex;
    std::vector<std::size_t> keptInMemory;
    bool othersAllProduced = false;
    // With two threads one sits in item 0 and the other has to get through the remaining 39 alone.
    // If a full window held it back, neither could go on.
    RunOrdered<int>(
        kCount, 2, schedule,
        [&](const OrderedJob& job) {
            if (job.index == 0) {
                othersAllProduced = WaitUntil([&] { return produced == kCount - 1; });
            } else {
                std::lock_guard lock(mutex);
                if (job.inMemory)
                    keptInMemory.push_back(job.index);
                ++produced;
            }
            return 0;
        },
        [](std::size_t, int) {});
    EXPECT_TRUE(othersAllProduced);
    // Nothing is consumed before item 0, so items 1 to 4 fill the window of 4 and the rest are
    // parked. Item 0, parked from the start, takes up no place in it.
    EXPECT_EQ(keptInMemory, (std::vector<std::size_t>{1, 2, 3, 4}));
}

TEST(OrderedPipelineTest, StartsParkedItemsFirstInTheirOrderThenTheRestInItemOrder)
{
    struct Case {
        std::string name;
        OrderedSchedule schedule;
        std::vector<std::size_t> started;
    };
    OrderedSchedule someFirst = InOrder(3);
    someFirst.parkedFirst = {5, 2, 8};
    // Items 1 and 3 tie at 9 and keep their item order; then come the sizes 5, 3, 1 and 0, which
    // are items 4, 0, 2 and 5.
    const std::vector<unsigned> sizes = {3, 9, 1, 9, 5, 0};
    for (const Case& c : {
             Case{"some parked first", someFirst, {5, 2, 8, 0, 1, 3, 4, 6, 7, 9}},
             Case{"largest first, ties in item order", LargestFirst(sizes.size(), [&](std::size_t i) { return sizes[i]; }),
                  {1, 3, 4, 0, 2, 5}},
         }) {
        SCOPED_TRACE(c.name);
        // One thread produces, so the start order is fixed and the list needs no lock.
        std::vector<std::size_t> started;
        RunOrdered<int>(
            c.started.size(), 1, c.schedule,
            [&](const OrderedJob& job) {
                started.push_back(job.index);
                return 0;
            },
            [](std::size_t, int) {});
        EXPECT_EQ(started, c.started);
    }
}

TEST(OrderedPipelineTest, RethrowsTheFirstFailureInItemOrderOnceEveryWorkerStopped)
{
    // Item 7 fails first in time; item 3 fails only after it, but comes
    // first in item order.
    constexpr std::size_t kCount = 30;
    std::vector<unsigned> sizes(kCount, 1);
    // The largest item starts first in the second case, so item 7 runs ahead of item 3 there by
    // the schedule itself.
    sizes[7] = 100;
    for (const ScheduleCase& c : {ScheduleCase{"in order", InOrder(kCount)},
                                  ScheduleCase{"largest first", LargestFirst(kCount, [&](std::size_t i) { return sizes[i]; })}}) {
        SCOPED_TRACE(c.name);
        Producers producers;
        std::atomic<bool> sevenFailed{false};
        std::vector<std::size_t> consumed;
        try {
            RunOrdered<int>(
                kCount, 4, c.schedule,
                [&](const OrderedJob& job) {
                    const auto leave = producers.Enter(job.index);
                    std::this_thread::sleep_for(1ms);
                    if (job.index == 7) {
                        sevenFailed = true;
                        throw std::runtime_error("item 7");
                    }
                    if (job.index == 3) {
                        // Holds item 3 back until item 7 has set its flag, just before throwing.
                        // The other three threads can still reach item 7 when items start in
                        // order.
                        WaitUntil([&] { return sevenFailed.load(); });
                        throw std::runtime_error("item 3");
                    }
                    return 0;
                },
                [&](std::size_t i, int) { consumed.push_back(i); });
            ADD_FAILURE() << "no failure rethrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "item 3");
            EXPECT_EQ(producers.Running(), 0) << "a producer still ran when the failure was rethrown";
        }
        // Items 0 to 2 come before the failure in item order and are still consumed; nothing from
        // item 3 on is.
        EXPECT_EQ(consumed, (std::vector<std::size_t>{0, 1, 2}));
    }
}

TEST(OrderedPipelineTest, AFailureCancelsLaterProducersAndStartsNothingBeyondIt)
{
    // Every item but 0 runs until it is told to give up; item 0 (its
    // producer or, once it is done and its worker has moved on to item 4,
    // its consumer) fails once all four workers are busy.
    struct Case {
        std::string name;
        bool producerFails;
        std::size_t started;
    };
    // A failing producer keeps its worker, so items 0 to 3 are started. When the consumer fails,
    // the worker of item 0 is free again and takes item 4, which makes 5.
    for (const Case& c : {Case{"producer fails", true, 4}, Case{"consumer fails", false, 5}}) {
        SCOPED_TRACE(c.name);
        constexpr std::size_t kCount = 100;
        Producers producers;
        std::atomic<int> gaveUp{0};
        std::atomic<int> neverCancelled{0};
        auto othersRunning = [&] { return producers.StartedCount() >= c.started; };
        try {
            RunOrdered<int>(
                kCount, 4, InOrder(kCount),
                [&](const OrderedJob& job) {
                    const auto leave = producers.Enter(job.index);
                    if (job.index == 0) {
                        if (c.producerFails) {
                            WaitUntil(othersRunning);
                            throw std::runtime_error("item 0");
                        }
                        return 0;
                    }
                    if (WaitUntil([&] { return job.cancelled.load(); }))
                        ++gaveUp;
                    else
                        ++neverCancelled;
                    // Cancelled producers throw too; this must not take the place of item 0's
                    // failure.
                    throw std::runtime_error("cancelled");
                },
                [&](std::size_t, int) {
                    WaitUntil(othersRunning);
                    throw std::runtime_error("item 0");
                });
            ADD_FAILURE() << "no failure rethrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "item 0");
            EXPECT_EQ(producers.Running(), 0) << "a producer still ran when the failure was rethrown";
        }
        EXPECT_EQ(neverCancelled, 0);
        EXPECT_EQ(gaveUp, static_cast<int>(c.started) - 1);
        std::vector<std::size_t> expected(c.started);
        for (std::size_t i = 0; i < c.started; ++i)
            expected[i] = i;
        EXPECT_EQ(producers.Started(), expected);
    }
}

TEST(OrderedPipelineTest, AFailureCancelsLaterProducersWhileEarlierItemsStillRun)
{
    // Item 2 fails while items 0 and 1 are still running, so nothing is
    // rethrown yet; item 3 must hear of it all the same, and no item after
    // 2 may start. Item 1 ends once item 3 gave up, item 0 once item 1 did.
    constexpr std::size_t kCount = 100;
    Producers producers;
    std::atomic<bool> oneDone{false};
    std::atomic<bool> threeGaveUp{false};
    std::atomic<bool> oneSawThreeGiveUp{false};
    std::vector<std::size_t> consumed;
    try {
        RunOrdered<int>(
            kCount, 4, InOrder(kCount),
            [&](const OrderedJob& job) {
                const auto leave = producers.Enter(job.index);
                switch (job.index) {
                case 0:
                    WaitUntil([&] { return oneDone.load(); });
                    return 0;
                case 1:
                    // Keeps whether the wait succeeded or ran out of time. If item 3 were
                    // cancelled only after items 0 and 1 ended, this wait would last the full 30
                    // seconds and the flag stay false.
                    oneSawThreeGiveUp = WaitUntil([&] { return threeGaveUp.load(); });
                    oneDone = true;
                    return 1;
                case 2:
                    // Fails only when four items have started, so item 3 is sure to be under way
                    // when the cancellation comes and cannot just have been held back.
                    WaitUntil([&] { return producers.StartedCount() >= 4; });
                    throw std::runtime_error("item 2");
                default:
                    // Any item past 3 that wrongly started would land here too, and the list of
                    // started items at the end would show it.
                    if (WaitUntil([&] { return job.cancelled.load(); }))
                        threeGaveUp = true;
                    throw std::runtime_error("cancelled");
                }
            },
            [&](std::size_t i, int) { consumed.push_back(i); });
        ADD_FAILURE() << "no failure rethrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "item 2");
        EXPECT_EQ(producers.Running(), 0) << "a producer still ran when the failure was rethrown";
    }
    EXPECT_TRUE(oneSawThreeGiveUp) << "item 3 was not cancelled while items 0 and 1 still ran";
    EXPECT_EQ(consumed, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(producers.Started(), (std::vector<std::size_t>{0, 1, 2, 3}));
}

} // namespace
} // namespace kom
