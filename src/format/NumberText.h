// The text forms of numbers in the file table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kom {

class TableText;

// Lowercase hexadecimal of the unsigned value, at least 4 digits, no prefix.
std::string HexText(std::uint32_t value);

// A signed 32-bit decimal: digits, optionally after one "+" or one "-";
// nothing else ("+-5", " 5", "5 " and "" are not numbers).
std::optional<std::int32_t> ParseDecimal(std::string_view text);
// Hexadecimal digits of either case, at most 8 significant.
std::optional<std::uint32_t> ParseHex(std::string_view text);

// The same for a table's text, which may be absent: absent gives nullopt.
std::optional<std::int32_t> ParseDecimal(const TableText& text);
std::optional<std::uint32_t> ParseHex(const TableText& text);

// A count as a person reads it, with its thousands grouped: 66281514 ->
// "66,281,514".
std::string GroupedDigits(std::uint64_t value);

} // namespace kom
