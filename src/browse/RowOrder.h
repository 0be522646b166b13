// The orders of the browser's columns: every entry ranked once by a compact
// key, so that a million rows sort well within half a second.
#pragma once

#include "browse/Columns.h"
#include "browse/Verdicts.h"
#include "format/ArchiveIndex.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kom::browse {

// Every entry of the table in the column's order, ties in table order, and
// each entry's place among the distinct keys (equal keys, equal ranks).
// Names are ordered by their bytes (UTF-8 byte order is code point order,
// letter case counting: "B" before "a"); sizes, packed sizes and ratios by
// their numbers (no bytes, "-", first; the cut off last); times by the
// packed date-time (no time first); the check by Verdict's order.
struct ColumnOrder {
    std::vector<std::uint32_t> ascending;   // entry numbers
    std::vector<std::uint32_t> rank;        // by entry number
};

ColumnOrder OrderOf(const ArchiveIndex& index, Column column, const std::function<Verdict(std::size_t)>& verdict);

// The entries of shown (a flag per entry number) in the order, reversed
// with ties still in table order.
std::vector<std::uint32_t> Arrange(const ColumnOrder& order, const std::vector<bool>& shown, bool reversed);

} // namespace kom::browse
