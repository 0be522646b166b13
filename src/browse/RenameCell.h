// F2's editable cell: what the name typed into it earns, shown beside the
// cell while it is typed, and what Enter then does. Escape always cancels.
#pragma once

#include "format/ArchiveIndex.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom::browse {

struct RenameCheck {
    bool unchanged = false;                // the entry's own name: Enter closes the cell, writing nothing
    std::optional<std::string> refusal;    // RenameRefusal: Enter keeps the cell open
    std::vector<std::string> warnings;     // RenameWarnings: Enter renames all the same

    bool MayWrite() const { return !unchanged && !refusal; }
    // Beside the cell: the refusal, or the warnings one a line, or "".
    std::string Note() const;
};

RenameCheck CheckRename(const ArchiveIndex& index, std::size_t entry, std::string_view typed);

} // namespace kom::browse
