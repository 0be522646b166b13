/*
 * Walks UTF-8 text character by character to escape or measure it. A failed decode has length 0;
 * the loops over outside text then take one byte and go on, so they end on any input and lose no
 * valid text after a bad byte. TerminalText and JsonString share the tests for control and layout
 * characters, so both escape the same ones, and ColumnText fits the result of TerminalText to a
 * width.
 */
#include "cli/TerminalText.h"

#include "format/NumberText.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace kom::cli {

namespace {

bool IsControl(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// Characters that move or reorder the text around them on a terminal.
bool IsLayoutControl(char32_t code)
{
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

std::string Escaped(const char* format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::size_t CharacterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const std::size_t length = DecodeUtf8At(text, i).length;
        i += length ? length : 1;
    }
    return count;
}

} // namespace

std::string TerminalText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character c = DecodeUtf8At(text, i);
        if (c.length == 0) {
            // Without the cast a byte such as 0xFF could be negative as a char and print as
            // "\xffffffff".
            out += Escaped("\\x%02x", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (c.code < 0x80 && IsControl(c.code))
            out += Escaped("\\x%02x", static_cast<unsigned>(c.code));
        else if (IsControl(c.code) || IsLayoutControl(c.code))
            out += Escaped("\\u%04x", static_cast<unsigned>(c.code));
        else
            out.append(text.substr(i, c.length));
        i += c.length;
    }
    return out;
}

std::string ColumnText(std::string_view text, std::size_t width)
{
    std::string out = TerminalText(text);
    // Counted after escaping, which lengthens the text: one ESC becomes the four characters
    // "\x1b".
    const std::size_t count = CharacterCount(out);
    if (count > width) {
        // The escapes are ASCII, so every character left is whole UTF-8.
        std::size_t end = 0;
        // Keeps width - 1 characters and leaves the last place for the ellipsis: 10 characters in
        // a width of 8 keep 7. The test adds to kept because width - 1 would wrap around for a
        // width of 0, which gives an empty text.
        for (std::size_t kept = 0; kept + 1 < width; ++kept)
            end += DecodeUtf8At(out, end).length;
        out.resize(end);
        out += width > 0 ? "\u2026" : "";
    } else {
        out.append(width - count, ' ');
    }
    return out;
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character c = DecodeUtf8At(text, i);
        if (c.length == 0) {
            // One replacement for each bad byte, so three in a row give three.
            out += "\\ufffd";
            ++i;
            continue;
        }
        switch (c.code) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The code points that pass these tests lie below 0x10000, so four hex digits hold
            // them and no surrogate pair is needed.
            if (IsControl(c.code) || IsLayoutControl(c.code))
                out += Escaped("\\u%04x", static_cast<unsigned>(c.code));
            else
                out.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    return out + "\"";
}

std::string GroupedCount(std::uint64_t count)
{
    return GroupedDigits(count);
}

// The bounds are inclusive. The gap from U+FF61 to U+FFDF leaves the half-width forms at one
// column.
bool IsWideCharacter(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Not the same as being wide: the closing quotes and the ellipsis lie outside the ranges of
// IsWideCharacter and count as one column.
bool IsClosingMark(char32_t code)
{
    // 、。，．：；！？）」』】》〉］｝ and the closing quotes and ellipsis ”’…
    static constexpr char32_t kClosing[] = {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF01,
                                            0xFF1F, 0xFF09, 0x300D, 0x300F, 0x3011, 0x300B, 0x3009,
                                            0xFF3D, 0xFF5D, 0x201D, 0x2019, 0x2026};
    return std::find(std::begin(kClosing), std::end(kClosing), code) != std::end(kClosing);
}

bool IsOpeningMark(char32_t code)
{
    // （「『【《〈［｛
    static constexpr char32_t kOpening[] = {0xFF08, 0x300C, 0x300E, 0x3010, 0x300A, 0x3008, 0xFF3B, 0xFF5B};
    return std::find(std::begin(kOpening), std::end(kOpening), code) != std::end(kOpening);
}

std::size_t DisplayColumns(std::string_view text)
{
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character c = DecodeUtf8At(text, at);
        // Three Han characters and "ab" give 3 * 2 + 2 = 8. A control character counts as 1 too,
        // so the text should have its controls escaped before it is measured.
        columns += c.length != 0 && IsWideCharacter(c.code) ? 2 : 1;
        at += c.length != 0 ? c.length : 1;
    }
    return columns;
}

} // namespace kom::cli
