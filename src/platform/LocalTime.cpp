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

LocalDateTime LocalNow()
{
    return FromTimeT(std::time(nullptr));
}

} // namespace kom
