// Wall-clock time in the machine's own time zone.
#pragma once

#include <cstdint>

namespace kom {

struct LocalDateTime {
    int year = 1980;   // full year
    int month = 1;     // 1-12
    int day = 1;       // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 1970-01-01 UTC, any of them: times outside what the
// system's calendar holds are clamped to its ends.
LocalDateTime ToLocalTime(std::int64_t secondsSinceEpoch);
LocalDateTime LocalNow();

} // namespace kom
