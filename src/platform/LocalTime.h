// Wall-clock time in the machine's own time zone.
#pragma once

#include <filesystem>

namespace kom {

struct LocalDateTime {
    int year = 1980;   // full year
    int month = 1;     // 1-12
    int day = 1;       // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalDateTime ToLocalTime(std::filesystem::file_time_type time);
LocalDateTime LocalNow();

} // namespace kom
