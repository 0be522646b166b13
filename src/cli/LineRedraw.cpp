#include "cli/LineRedraw.h"

#include "platform/Utf8Path.h"

namespace kom::cli {

namespace {

// East Asian Wide and Fullwidth characters: the blocks a name of the game's
// files may hold (CJK, Hangul, kana, full-width forms and the planes of
// rarer Han).
bool IsWide(char32_t code)
{
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
           (code >= 0x3041 && code <= 0x33FF) || (code >= 0x3400 && code <= 0x4DBF) ||
           (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xA000 && code <= 0xA4CF) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

} // namespace

std::size_t DisplayColumns(std::string_view text)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character c = DecodeUtf8At(text, i);
        columns += c.length != 0 && IsWide(c.code) ? 2 : 1;
        i += c.length ? c.length : 1;
    }
    return columns;
}

std::string RedrawnLine(std::string_view line, std::size_t shownColumns, bool escapes)
{
    std::string out = escapes ? "\r\033[K" : "\r";
    out += line;
    if (!escapes) {
        const std::size_t columns = DisplayColumns(line);
        if (columns < shownColumns)
            out.append(shownColumns - columns, ' ');
    }
    return out;
}

std::string ClearedLine(std::size_t shownColumns, bool escapes)
{
    if (escapes)
        return "\r\033[K";
    std::string out(shownColumns + 2, ' ');
    out.front() = out.back() = '\r';
    return out;
}

} // namespace kom::cli
