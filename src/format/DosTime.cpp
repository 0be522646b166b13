/*
 * Packs and unpacks times by plain shifts and masks, and tells whether a packed value names a real
 * day; that check unpacks first, since unpacking takes any bits as they come.
 */
#include "format/DosTime.h"

namespace kom {

std::uint32_t DosDateTime(const LocalDateTime& t)
{
    if (t.year < 1980)
        return kEarliestDosTime;
    if (t.year > 2107)
        return kLatestDosTime;
    // The fields are not masked, so a month above 15 or a day above 31 would spill into the field
    // above it. Second 59 is stored as 29.
    return static_cast<std::uint32_t>(t.year - 1980) << 25 | static_cast<std::uint32_t>(t.month) << 21 |
           static_cast<std::uint32_t>(t.day) << 16 | static_cast<std::uint32_t>(t.hour) << 11 |
           static_cast<std::uint32_t>(t.minute) << 5 | static_cast<std::uint32_t>(t.second / 2);
}

LocalDateTime FromDosDateTime(std::uint32_t packed)
{
    LocalDateTime t;
    t.year = static_cast<int>(packed >> 25) + 1980;
    t.month = static_cast<int>(packed >> 21 & 0x0F);
    t.day = static_cast<int>(packed >> 16 & 0x1F);
    t.hour = static_cast<int>(packed >> 11 & 0x1F);
    t.minute = static_cast<int>(packed >> 5 & 0x3F);
    t.second = static_cast<int>(packed & 0x1F) * 2;
    return t;
}

namespace {

int DaysInMonth(int year, int month)
{
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month must be 1 to 12, as it indexes kDays.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

bool IsCalendarDosDateTime(std::uint32_t packed)
{
    const LocalDateTime t = FromDosDateTime(packed);
    // The month is tested before DaysInMonth runs, because a field of 0 or 13 would index outside
    // its table.
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) && t.hour <= 23 &&
           t.minute <= 59 && t.second <= 58;
}

} // namespace kom
