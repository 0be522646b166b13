#include "format/DosTime.h"

#include <gtest/gtest.h>

namespace kom {
namespace {

TEST(DosTimeTest, PacksLocalDateAndTime)
{
    struct Case {
        LocalDateTime time;
        std::uint32_t packed;
    };
    const Case cases[] = {
        {{2012, 6, 25, 15, 6, 48}, 0x40D978D8},
        {{2012, 6, 25, 15, 6, 49}, 0x40D978D8},   // odd seconds round down
        {{1980, 1, 1, 0, 0, 0}, 0x00210000},
        {{1979, 12, 31, 23, 59, 59}, 0x00210000}, // before 1980: the earliest moment
        {{1601, 1, 1, 0, 0, 0}, 0x00210000},
        {{2107, 12, 31, 23, 59, 59}, 0xFF9FBF7D},
        {{2108, 1, 1, 0, 0, 0}, 0xFF9FBF7D},      // after 2107: the last moment
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosDateTime(c.time), c.packed) << c.time.year << "-" << c.time.month << "-" << c.time.day;
}

TEST(DosTimeTest, Unpacks)
{
    const LocalDateTime t = FromDosDateTime(0x40D978D8);
    EXPECT_EQ(t.year, 2012);
    EXPECT_EQ(t.month, 6);
    EXPECT_EQ(t.day, 25);
    EXPECT_EQ(t.hour, 15);
    EXPECT_EQ(t.minute, 6);
    EXPECT_EQ(t.second, 48);
}

} // namespace
} // namespace kom
