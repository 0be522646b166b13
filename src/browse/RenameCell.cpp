/*
 * Sorts a typed name into unchanged, refused or allowed with warnings, and words the result.
 */
#include "browse/RenameCell.h"

#include "browse/EditPlans.h"

namespace kom::browse {

std::string RenameCheck::Note() const
{
    if (refusal)
        return *refusal;
    std::string note;
    // Newlines go only between warnings: two give "a\nb".
    for (const std::string& warning : warnings)
        note += (note.empty() ? "" : "\n") + warning;
    return note;
}

RenameCheck CheckRename(const ArchiveIndex& index, std::size_t entry, std::string_view typed)
{
    RenameCheck check;
    // Tested first, so an entry's own name is never refused; entry must be in range.
    if (index.entries[entry].name == typed) {
        check.unchanged = true;
        return check;
    }
    check.refusal = RenameRefusal(index, entry, typed);
    if (!check.refusal)
        check.warnings = RenameWarnings(typed);
    return check;
}

} // namespace kom::browse
