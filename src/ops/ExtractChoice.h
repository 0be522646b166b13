// Which entries of an archive an extract writes, and into which file: the
// entries chosen by name or pattern, and of entries whose names are one
// file in the output folder, the one whose bytes the file ends up holding.
#pragma once

#include "format/ArchiveIndex.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kom {

struct ExtractChoice {
    std::vector<std::size_t> chosen;     // indices into the table, in table order
    std::vector<std::string> unmatched;  // operands that chose no entry, in the order given
};

// The entries the operands choose, as SelectNames chooses them (an
// operand that is exactly an entry's name chooses the entries of that name
// and nothing else; any other is a pattern, letter case ignored with
// ignoreCase). No operands: every entry.
ExtractChoice ChooseEntries(const std::vector<IndexedEntry>& entries, const std::vector<std::string>& operands,
                            bool ignoreCase);

// For each of chosen, in the same order, the chosen entry whose bytes its
// file ends up holding: the last in table order whose name is the same
// file's name, whatever order the entries are written in. Names are the
// same file when they are equal, or, where the folder merges names by case,
// when they are equal after the upper-casing that orders members
// (UpperCaseKey).
std::vector<std::size_t> FileOwners(const std::vector<IndexedEntry>& entries, const std::vector<std::size_t>& chosen,
                                    bool mergesCase);

// Why the entry cannot be written as the file target, before anything is
// read, or nullopt when it may: its data runs past the end of the archive,
// Windows cannot hold its name (on Windows), or target is the archive being
// read.
std::optional<std::string> WhyNotWritten(const ArchiveIndex& index, const IndexedEntry& entry,
                                         const std::filesystem::path& target, const std::filesystem::path& archive);

} // namespace kom
