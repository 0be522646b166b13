// The default thread count follows the cores the process may run on, not
// the machine's: under taskset or a container's cpuset, kom starts no more
// threads (and holds no more pieces in memory) than it has cores.
#include "ops/OperationOptions.h"
#include "platform/Cores.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

namespace kom {
namespace {

// Narrows the calling thread to the first `count` of its allowed CPUs for
// the life of the object (sched_getaffinity(0) asks about the calling
// thread, which is the one that calls UsableCores here).
class NarrowedAffinity {
public:
    explicit NarrowedAffinity(int count)
    {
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
    }
    ~NarrowedAffinity() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
    NarrowedAffinity(const NarrowedAffinity&) = delete;
    NarrowedAffinity& operator=(const NarrowedAffinity&) = delete;

    int allowed() const { return CPU_COUNT(&saved_); }

private:
    cpu_set_t saved_;
};

TEST(CoresTest, TheDefaultThreadCountIsTheCoresTheProcessMayRunOn)
{
    const unsigned machine = std::thread::hardware_concurrency();
    if (machine < 2)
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
        NarrowedAffinity all(CPU_SETSIZE);
        EXPECT_EQ(UsableCores(), static_cast<unsigned>(all.allowed()));
    }
}

} // namespace
} // namespace kom
