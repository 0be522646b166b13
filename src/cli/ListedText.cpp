/*
 * Turns stored fields into the text of a listing's column, with a fixed short text where there is
 * no value to show.
 */
#include "cli/ListedText.h"

#include "format/DosTime.h"
#include "format/NumberText.h"

#include <cstdio>

namespace kom::cli {

std::string DateTimeText(const TableText& fileTime)
{
    // The field is hexadecimal text of a packed DOS date and time; text that does not parse gives
    // an empty column.
    const std::optional<std::uint32_t> packed = ParseHex(fileTime);
    if (!packed)
        return "";
    const LocalDateTime t = FromDosDateTime(*packed);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string RatioText(std::int64_t size, std::int64_t compressed)
{
    // Also keeps the division below from a zero size. For 50 of 150 bytes it gives 100.0 * 50 /
    // 150, "33.3%".
    if (size <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(compressed) / static_cast<double>(size));
    return text;
}

} // namespace kom::cli
