// Each thread's own working memory: made once on the thread's first use,
// its own, and destroyed whole as the thread ends, however many workers a
// process starts and ends (an edit starts workers for each step).
#include "platform/ThreadOwned.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace kom {
namespace {

constexpr unsigned kWhole = 0x5ca1ab1e;
std::atomic<int> made{0};
std::atomic<int> destroyed{0};
std::atomic<int> broken{0};   // destroyed with other content than it was given

struct Marked {
    Marked() : mark(kWhole), bytes(std::make_unique<unsigned char[]>(4096)) { ++made; }
    ~Marked()
    {
        const bool whole = mark == kWhole && std::memcmp(bytes.get(), &owner, sizeof owner) == 0;
        if (!whole)
            ++broken;
        ++destroyed;
    }
    unsigned mark;
    int owner = -1;
    std::unique_ptr<unsigned char[]> bytes;
};

TEST(ThreadOwnedTest, EachThreadHasItsOwnObjectDestroyedWholeAsTheThreadEnds)
{
    static ThreadOwned<Marked> owned([] { return std::make_unique<Marked>(); });
    constexpr int kRounds = 100;
    constexpr int kThreads = 8;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Marked*> seen(kThreads, nullptr);
        // All alive at once: each waits until every one has its object.
        // (A mutex and a condition, not std::latch: the C++ library's
        // atomic waiting that std::latch uses for mingw-w64 once left a
        // thread waiting for ever under Wine.)
        std::mutex mutex;
        std::condition_variable arrived;
        int waiting = kThreads;
        const auto together = [&] {
            std::unique_lock lock(mutex);
            if (--waiting == 0)
                arrived.notify_all();
            else
                arrived.wait(lock, [&] { return waiting == 0; });
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                Marked& mine = owned.Get();
                mine.owner = round * kThreads + t;
                std::memcpy(mine.bytes.get(), &mine.owner, sizeof mine.owner);
                seen[t] = &owned.Get() == &mine ? &mine : nullptr;   // the same object on each use
                together();
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(std::set<Marked*>(seen.begin(), seen.end()).size(), static_cast<std::size_t>(kThreads))
            << "round " << round << ": every thread has an object of its own, the same on each use";
        ASSERT_EQ(destroyed.load(), made.load()) << "round " << round << ": each is destroyed as its thread ends";
    }
    EXPECT_EQ(made.load(), kRounds * kThreads);
    EXPECT_EQ(broken.load(), 0) << "destroyed after its memory was given back";
}

} // namespace
} // namespace kom
