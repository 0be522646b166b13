// The preview's worker: a newer job stops the one running and only the
// newest result reaches the window.
#include "view/LatestJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

using Job = kom::view::LatestJob<std::string>;

// Wake-ups, counted; a test waits for the count it expects.
struct Wakes {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    // The returned callback keeps a pointer to this object, so each test declares its Wakes before
    // the Job that calls it and destroys it after.
    kom::ui::WakeWindow Wake()
    {
        return [this] {
            {
                const std::lock_guard lock(mutex);
                ++count;
            }
            changed.notify_all();
            return true;
        };
    }
    void WaitFor(int wanted)
    {
        std::unique_lock lock(mutex);
        // The predicate looks at the count before sleeping, so a wake-up that came before this
        // call still satisfies it. A timeout fails the test but returns only from this helper.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return count >= wanted; }));
    }
};

TEST(LatestJob, ANewerJobStopsTheRunningOneAndOnlyItsResultArrives)
{
    Wakes wakes;
    std::atomic<bool> firstStarted{false};
    std::atomic<bool> firstSawStop{false};
    Job job(wakes.Wake());
    job.Submit([&](const std::atomic<bool>& stop) {
        firstStarted = true;
        while (!stop.load()) {
        }
        firstSawStop = true;
        return std::string("first");
    });
    // Submitting the second job before the first is in its loop would not test stopping a running
    // one.
    while (!firstStarted.load()) {
    }
    job.Submit([](const std::atomic<bool>&) { return std::string("second"); });
    wakes.WaitFor(1);
    EXPECT_TRUE(firstSawStop.load());
    EXPECT_EQ(job.Take(), "second");
    EXPECT_EQ(job.Take(), std::nullopt);   // once
    // Two finished jobs but one wake-up: the stopped job's "first" was dropped without a call.
    EXPECT_EQ(wakes.count, 1);
}

TEST(LatestJob, CancelDeliversNothingAndTheNextJobStillRuns)
{
    Wakes wakes;
    std::atomic<bool> started{false};
    Job job(wakes.Wake());
    job.Submit([&](const std::atomic<bool>& stop) {
        started = true;
        while (!stop.load()) {
        }
        return std::string("cancelled");
    });
    while (!started.load()) {
    }
    job.Cancel();
    job.Submit([](const std::atomic<bool>&) { return std::string("next"); });
    // A wake-up for the cancelled job would also end this wait, and Take would then not give
    // "next".
    wakes.WaitFor(1);
    EXPECT_EQ(job.Take(), "next");
}

TEST(LatestJob, EndingStopsTheRunningJob)
{
    Wakes wakes;
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    {
        // The inner scope ends the Job while the flags its lambda refers to still live.
        Job job(wakes.Wake());
        job.Submit([&](const std::atomic<bool>& stop) {
            started = true;
            while (!stop.load()) {
            }
            sawStop = true;
            return std::string();
        });
        while (!started.load()) {
        }
    }
    // True here only if the destructor waited until the job had left its loop.
    EXPECT_TRUE(sawStop.load());
    EXPECT_EQ(wakes.count, 0);
}

} // namespace
