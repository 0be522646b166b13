// The default thread count follows the cores the process may run on, not
// the machine's: under taskset, a container's cpuset or a job's affinity,
// kom starts no more threads (and holds no more pieces in memory) than it
// has cores.
#include "ops/OperationOptions.h"
#include "platform/Cores.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <thread>

namespace kom {
namespace {

// Narrows the processors allowed to the first `count` of those allowed now,
// for the life of the object: on Linux the calling thread's (what
// sched_getaffinity(0) asks about), on Windows the process's.
class NarrowedAffinity {
public:
    explicit NarrowedAffinity(int count)
    {
#ifdef _WIN32
        DWORD_PTR system = 0;
        EXPECT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &saved_, &system));
        DWORD_PTR narrowed = 0;
        for (int bit = 0, taken = 0; bit < 64 && taken < count; ++bit)
            if (saved_ & (DWORD_PTR{1} << bit)) {
                narrowed |= DWORD_PTR{1} << bit;
                ++taken;
            }
        EXPECT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), narrowed));
#else
        CPU_ZERO(&saved_);
        EXPECT_EQ(::sched_getaffinity(0, sizeof saved_, &saved_), 0);
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &narrowed);
                ++taken;
            }
        EXPECT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
#endif
    }
    ~NarrowedAffinity()
    {
#ifdef _WIN32
        ::SetProcessAffinityMask(::GetCurrentProcess(), saved_);
#else
        ::sched_setaffinity(0, sizeof saved_, &saved_);
#endif
    }
    NarrowedAffinity(const NarrowedAffinity&) = delete;
    NarrowedAffinity& operator=(const NarrowedAffinity&) = delete;

    // Processors allowed before the object narrowed them.
    int allowed() const
    {
#ifdef _WIN32
        int count = 0;
        for (DWORD_PTR mask = saved_; mask != 0; mask &= mask - 1)
            ++count;
        return count;
#else
        return CPU_COUNT(&saved_);
#endif
    }

private:
#ifdef _WIN32
    DWORD_PTR saved_ = 0;
#else
    cpu_set_t saved_;
#endif
};

TEST(CoresTest, TheDefaultThreadCountIsTheCoresTheProcessMayRunOn)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: a narrowed set cannot be told from the machine's";
    for (const int count : {1, 2}) {
        NarrowedAffinity narrowed(count);
        if (narrowed.allowed() < count)
            GTEST_SKIP() << "the test may use only " << narrowed.allowed() << " processor(s)";
        SCOPED_TRACE(count);
        EXPECT_EQ(UsableCores(), static_cast<unsigned>(count));
        EXPECT_EQ(ThreadCount({}), static_cast<unsigned>(count));
        // An explicit -j N is taken as it is, above or below the cores.
        EXPECT_EQ(ThreadCount({.threads = 7}), 7u);
    }
    {
        NarrowedAffinity all(1 << 10);
        EXPECT_EQ(UsableCores(), static_cast<unsigned>(all.allowed()));
    }
}

} // namespace
} // namespace kom
