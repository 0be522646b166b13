// The columns of the archive browser's list and the text of each cell, as
// `kom list` shows the same fields.
#pragma once

#include "format/ArchiveIndex.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kom::browse {

enum class Column : unsigned char { Name, Size, Packed, Ratio, Time, Check };
inline constexpr std::size_t kColumnCount = 6;

// The header's title of a column, in the user's language.
std::string ColumnTitle(Column column);

// Whether the column's texts are numbers, drawn flush right.
bool IsNumberColumn(Column column);

// The entry's Size as `kom list` counts it: 0 where it is no number.
std::int64_t ListedSize(const IndexedEntry& entry);

} // namespace kom::browse
