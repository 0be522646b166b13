/*
 * Converts between seconds since the epoch and local calendar fields through the C library. Both
 * readers of the clock go through FromTimeT, which alone shifts the library's fields and clamps a
 * failed conversion; FromLocalTime undoes the shift and lets mktime find the moment.
 */
#include "platform/LocalTime.h"

#include <ctime>
#include <limits>

namespace kom {
namespace {

LocalDateTime FromTimeT(std::time_t seconds)
{
    std::tm parts{};
#ifdef _WIN32
    const bool ok = localtime_s(&parts, &seconds) == 0;
#else
    const bool ok = localtime_r(&seconds, &parts) != nullptr;
#endif
    if (!ok) // far outside any calendar the archive can hold: clamp by sign
        return seconds < 0 ? LocalDateTime{1970, 1, 1, 0, 0, 0} : LocalDateTime{9999, 12, 31, 23, 59, 59};
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

} // namespace

LocalDateTime ToLocalTime(std::int64_t secondsSinceEpoch)
{
    static_assert(sizeof(std::time_t) >= sizeof(std::int64_t), "time_t holds every file time");
    return FromTimeT(static_cast<std::time_t>(secondsSinceEpoch));
}

std::chrono::system_clock::time_point FromLocalTime(const LocalDateTime& time)
{
    std::tm parts{};
    // A tm counts years from 1900 and months from 0, so March 2024 goes in as 124 and 2.
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    parts.tm_isdst = -1; // the system decides whether summer time applies
    return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

LocalDateTime LocalNow()
{
    return FromTimeT(std::time(nullptr));
}

} // namespace kom
