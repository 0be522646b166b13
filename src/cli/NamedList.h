// Lists of names said to a person stay short: of a long list, the first
// kMostNamed are named and one line says how many more there are; -v names
// them all. The window names as many in its boxes.
#pragma once

#include <algorithm>
#include <cstddef>

namespace kom::cli {

inline constexpr std::size_t kMostNamed = 10;

// How many of `count` names are named: all of them with `all`.
constexpr std::size_t NamedCount(std::size_t count, bool all = false)
{
    return all ? count : std::min(count, kMostNamed);
}

} // namespace kom::cli
