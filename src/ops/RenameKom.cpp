/*
 * Renames one entry by planning an edit that lists the whole table again with a single name
 * changed. The archive is held first and opened through that hold, the old name is resolved to an
 * index, and the new name is checked against the table. Only then does the plan go to ApplyEdit.
 */
#include "ops/RenameKom.h"

#include "names/EntryName.h"
#include "names/MemberOrder.h"
#include "names/NamePattern.h"
#include "ops/ArchiveAssembly.h"
#include "ops/ArchiveEdit.h"
#include "ops/FolderMembers.h"
#include "ops/OpenArchive.h"
#include "platform/Error.h"
#include "platform/Translation.h"

namespace kom {

namespace fs = std::filesystem;

// The first clash in table order decides the message. The exact test covers the entry itself, so
// "a" to "a" is refused, while "a" to "A" passes unless another entry clashes.
std::optional<std::string> RenameProblem(const std::vector<std::string_view>& names, std::size_t renamed,
                                         std::string_view newName)
{
    if (std::optional<std::string> reason = WhyNotStorable(newName); reason || (reason = SteeringNameProblem(newName)))
        return Fill(_("cannot name an entry so: {0}"), {*reason});
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == newName)
            return _("an entry of this name is already in the archive");
        // A change of letter case of the entry itself is a rename like any other.
        if (i != renamed && SameNameIgnoringCase(names[i], newName))
            return HeldInOtherCase(names[i]);
    }
    return std::nullopt;
}

FileStamp RenameKom(const fs::path& archiveName, const std::string& oldName, const std::string& newName,
                    const OperationOptions& options)
{
    // Where the archive is written, links followed: temporary files go there.
    HeldArchive held = HoldArchive(archiveName, options);
    const fs::path& archivePath = held.target.path;
    OpenedArchive archive = OpenHeldArchive(held);
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const IndexedEntry& entry : entries)
        names.push_back(entry.name);
    // names was filled in table order, so this index also serves for entries and the plan.
    const std::optional<std::size_t> renamed = LastNamed(oldName, names);
    if (!renamed)
        throw Error(archivePath, oldName, _(kNoEntryMatches));
    if (std::optional<std::string> reason = RenameProblem(names, *renamed, newName))
        throw Error(archivePath, newName, std::move(*reason));
    names = {};
    // Warnings do not stop the rename, and a refused name never gets this far.
    for (const std::string& warning : NameWarnings(newName))
        Warn(options, archivePath, newName + ": " + warning);

    // Each item carries its old index and no file. Renaming entry 1 of a, b, c to x plans a/0,
    // x/1, c/2.
    std::vector<PlannedEntry> plan;
    plan.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        plan.push_back({i == *renamed ? newName : std::string(entries[i].name), i, nullptr});
    return ApplyEdit(archive, held, plan, options).stamp.value_or(FileStamp{});
}

} // namespace kom
