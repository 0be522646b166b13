// The packed MS-DOS date-time of every time in an archive: year-1980 in
// bits 31-25, month 24-21, day 20-16, hour 15-11, minute 10-5, second/2 4-0.
#pragma once

#include "platform/LocalTime.h"

#include <cstdint>

namespace kom {

constexpr std::uint32_t kEarliestDosTime = 0x00210000; // 1980-01-01 00:00:00
constexpr std::uint32_t kLatestDosTime = 0xFF9FBF7D;   // 2107-12-31 23:59:58

// Odd seconds round down; times before 1980 or after 2107 are clamped.
std::uint32_t DosDateTime(const LocalDateTime& time);
LocalDateTime FromDosDateTime(std::uint32_t packed);
// Whether the fields name a day and time of the calendar (month 1-12, a
// day of that month, leap days included, hour 0-23, minute 0-59, second
// 0-58).
bool IsCalendarDosDateTime(std::uint32_t packed);

} // namespace kom
