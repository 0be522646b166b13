#include "format/DosTime.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>

namespace kom {
namespace {

// Times past 2262, where a 64-bit nanosecond clock ends, are read as the
// file system holds them; any time is clamped to the ends of what an
// archive holds.
TEST(LastWriteTimeTest, AnyFileTimeIsReadAndClamped)
{
    test::ScratchFolder scratch;
    const std::filesystem::path file = scratch / "f";
    test::WriteFile(file, "x");
    struct Case {
        std::int64_t seconds;
        std::uint32_t dos;
    };
    const Case cases[] = {
        {10'413'792'000, kLatestDosTime},    // 2300
        {13'000'000'000, kLatestDosTime},    // 2381
        {-2'000'000'000, kEarliestDosTime},  // 1906
    };
    for (const Case& c : cases) {
        const struct timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        EXPECT_EQ(LastWriteSeconds(file), c.seconds);
        EXPECT_EQ(DosDateTime(ToLocalTime(LastWriteSeconds(file))), c.dos) << c.seconds;
    }
    EXPECT_EQ(DosDateTime(ToLocalTime(std::numeric_limits<std::int64_t>::max())), kLatestDosTime);
    EXPECT_EQ(DosDateTime(ToLocalTime(std::numeric_limits<std::int64_t>::min())), kEarliestDosTime);
}

} // namespace
} // namespace kom
