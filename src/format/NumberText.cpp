/*
 * Turns numbers into the table's texts and back. Parsing is strict: a check of the first
 * characters, then std::from_chars, which must use up the whole text, so anything malformed or out
 * of range gives nullopt rather than a partial value.
 */
#include "format/NumberText.h"

#include "format/TableText.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace kom {

std::string HexText(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

std::optional<std::int32_t> ParseDecimal(std::string_view text)
{
    // "+digits", "-digits" or "digits": the sign, if any, is followed by a digit.
    const bool plus = !text.empty() && text.front() == '+';
    // std::from_chars takes a minus but no plus, so the plus is removed here. In "+-5" the minus
    // is then at the place where a digit must be, and the text is refused.
    if (plus)
        text.remove_prefix(1);
    const std::size_t firstDigit = !plus && !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() <= firstDigit || text[firstDigit] < '0' || text[firstDigit] > '9')
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // "5 " stops before the space and "2147483648" is out of range; both give nullopt.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> ParseHex(std::string_view text)
{
    // Digits only: no sign, no prefix, no space.
    if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // "0x1f" stops at the x. Leading zeros do not count towards the range, so "0000000001" is 1.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseDecimal(const TableText& text)
{
    return text ? ParseDecimal(*text) : std::nullopt;
}

std::optional<std::uint32_t> ParseHex(const TableText& text)
{
    return text ? ParseHex(*text) : std::nullopt;
}

std::string GroupedDigits(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    // Working from the right keeps the positions still to come valid: 66281514 becomes 66281,514,
    // then 66,281,514. Stopping at 3 avoids a leading comma.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

} // namespace kom
