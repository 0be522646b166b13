// Wall-clock time in the machine's own time zone.
#pragma once

#include <chrono>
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

// The moment a local date and time names, the inverse of ToLocalTime: in
// the hour skipped or repeated by a change to or from summer time the
// system picks one. Fields out of range carry over (minute 60 is the next
// hour), as the C library's mktime does.
std::chrono::system_clock::time_point FromLocalTime(const LocalDateTime& time);

} // namespace kom
