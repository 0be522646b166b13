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

// Only fields that name a moment of the calendar are taken as a time: a day
// 0, a 30th of February or a 61st second would otherwise be shifted to
// another date when a file's time is set.
TEST(DosTimeTest, OnlyDatesOfTheCalendarAreTimes)
{
    const auto packed = [](int year, int month, int day, int hour, int minute, int second) {
        return static_cast<std::uint32_t>(year - 1980) << 25 | static_cast<std::uint32_t>(month) << 21 |
               static_cast<std::uint32_t>(day) << 16 | static_cast<std::uint32_t>(hour) << 11 |
               static_cast<std::uint32_t>(minute) << 5 | static_cast<std::uint32_t>(second / 2);
    };
    struct Case {
        std::uint32_t packed;
        bool isTime;
    };
    const Case cases[] = {
        {kEarliestDosTime, true},
        {kLatestDosTime, true},
        {0x40D978D8, true},                          // 2012-06-25 15:06:48
        {packed(2000, 2, 29, 12, 0, 0), true},       // a leap day
        {packed(2024, 2, 29, 12, 0, 0), true},
        {packed(2023, 4, 30, 0, 0, 0), true},
        {packed(2023, 12, 31, 23, 59, 58), true},
        {0x00000000, false},                         // month 0, day 0
        {packed(2012, 6, 0, 15, 6, 48), false},      // day 0
        {packed(2012, 0, 25, 15, 6, 48), false},     // month 0
        {packed(2012, 13, 25, 15, 6, 48), false},
        {packed(2012, 15, 25, 15, 6, 48), false},
        {packed(2023, 2, 29, 12, 0, 0), false},      // not a leap year
        {packed(2100, 2, 29, 12, 0, 0), false},      // a century, not a leap year
        {packed(2024, 2, 30, 12, 0, 0), false},
        {packed(2023, 4, 31, 12, 0, 0), false},
        {packed(2023, 6, 31, 12, 0, 0), false},
        {packed(2023, 9, 31, 12, 0, 0), false},
        {packed(2023, 11, 31, 12, 0, 0), false},
        {packed(2023, 1, 31, 24, 0, 0), false},      // hour 24
        {packed(2023, 1, 31, 31, 0, 0), false},
        {packed(2023, 1, 31, 23, 60, 0), false},
        {packed(2023, 1, 31, 23, 63, 0), false},
        {packed(2023, 1, 31, 23, 59, 60), false},
        {packed(2023, 1, 31, 23, 59, 62), false},
    };
    for (const Case& c : cases) {
        const LocalDateTime t = FromDosDateTime(c.packed);
        EXPECT_EQ(IsCalendarDosDateTime(c.packed), c.isTime)
            << std::hex << c.packed << std::dec << ": " << t.year << "-" << t.month << "-" << t.day << " " << t.hour
            << ":" << t.minute << ":" << t.second;
    }
}

} // namespace
} // namespace kom
