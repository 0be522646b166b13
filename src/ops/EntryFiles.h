// Which file of a folder is an archive entry's own: the one rule by which
// updating keeps or replaces entries and packing counts the entries it
// leaves out.
#pragma once

#include "format/ArchiveIndex.h"
#include "ops/FolderMembers.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace kom {

// Per entry, in table order, the index in members of the entry's own file,
// or none. A member is an entry's file when their names are equal as the
// folder compares names: with mergesCase (FolderMergesCase), equal but for
// letter case (UpperCaseKey); otherwise byte for byte. Of entries that are
// one file in the folder, only the last in the table has it.
std::vector<std::optional<std::size_t>> FilesOfEntries(const std::vector<IndexedEntry>& entries,
                                                       const std::vector<FolderMember>& members, bool mergesCase);

// How many entries have no file of their own among members (FilesOfEntries).
std::size_t CountWithoutFile(const std::vector<std::optional<std::size_t>>& files);

} // namespace kom
