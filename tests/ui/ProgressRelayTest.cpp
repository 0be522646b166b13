/*
 * Checks how ProgressRelay merges progress reported from worker threads into numbers collected by
 * a reader. Started sets the totals, Worked adds bytes, Advanced gives the entries and bytes done
 * so far, and Arrived returns the current numbers and lets the next report call the wake callback
 * again. The bytes shown are the larger of Worked's sum and Advanced's figure.
 */
#include "ui/ProgressRelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kom::ui {
namespace {

struct Relay {
    Relay()
    {
        relay.SetWake([this] {
            ++wakes;
            return true;
        });
    }
    // Declared before relay so that it outlives it: the callback counts here through this. Atomic
    // because Worked runs on several threads.
    std::atomic<int> wakes{0};
    ProgressRelay relay;
};

TEST(ProgressRelayTest, BytesWorkedOnManyThreadsAddUp)
{
    Relay r;
    EXPECT_FALSE(r.relay.Arrived()) << "nothing before the operation has started";
    r.relay.Started(3, 4 * 100000 * 7);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 100000; ++i)
                r.relay.Worked(7);
        });
    for (std::thread& worker : workers)
        worker.join();
    r.relay.Advanced(2, 50);

    const auto numbers = r.relay.Arrived();
    ASSERT_TRUE(numbers);
    // The 50 bytes from Advanced are below the workers' 2800000 and do not pull the count back.
    EXPECT_EQ(numbers->bytesDone, 4u * 100000 * 7);
    EXPECT_EQ(numbers->bytesTotal, 4u * 100000 * 7);
    EXPECT_EQ(numbers->entriesDone, 2u);
    EXPECT_EQ(numbers->entriesTotal, 3u);
}

TEST(ProgressRelayTest, OneWakeUpWaitsAtATime)
{
    Relay r;
    r.relay.Started(2, 1000);
    for (int i = 0; i < 50; ++i)
        r.relay.Worked(10);
    r.relay.Advanced(1, 500);
    // The 52 reports so far (Started, 50 Worked, Advanced) share one call.
    EXPECT_EQ(r.wakes, 1) << "a wake-up is waiting: no more are queued";

    ASSERT_TRUE(r.relay.Arrived());
    r.relay.Worked(10);
    EXPECT_EQ(r.wakes, 2) << "after it arrived, the next report wakes again";
}

TEST(ProgressRelayTest, EntriesDoneCountWhenNoBytesAreReported)
{
    // An operation that reports whole entries only still moves the share.
    Relay r;
    r.relay.Started(4, 1000);
    r.relay.Worked(100);
    r.relay.Advanced(2, 600);
    EXPECT_EQ(r.relay.Arrived()->bytesDone, 600u);
    r.relay.Worked(700);
    // 100 + 700 = 800 now passes Advanced's 600; adding both would give 1400.
    EXPECT_EQ(r.relay.Arrived()->bytesDone, 800u);
}

TEST(ProgressRelayTest, ResetForgetsTheLastOperation)
{
    Relay r;
    r.relay.Started(4, 1000);
    r.relay.Worked(300);
    r.relay.Advanced(2, 600);
    r.relay.Reset();
    EXPECT_FALSE(r.relay.Arrived());
    r.relay.Started(1, 50);
    const auto numbers = r.relay.Arrived();
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->bytesDone, 0u);
    EXPECT_EQ(numbers->entriesDone, 0u);
    EXPECT_EQ(numbers->bytesTotal, 50u);
}

} // namespace
} // namespace kom::ui
