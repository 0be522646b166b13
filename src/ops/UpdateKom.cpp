#include "ops/UpdateKom.h"

#include "ops/ArchiveEdit.h"
#include "ops/EntryFiles.h"
#include "ops/FolderMembers.h"
#include "ops/OpenArchive.h"
#include "ops/ArchiveAssembly.h"
#include "names/MemberOrder.h"
#include "platform/FolderCase.h"

#include "platform/Error.h"
#include "platform/Utf8Path.h"
#include "platform/Translation.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace kom {

namespace fs = std::filesystem;

namespace {

using Action = UpdateReport::Action;

// Where each entry and each file of the folder goes.
struct UpdatePlan {
    std::vector<PlannedEntry> entries;
    // Per old entry: its place in entries, or none when it is dropped.
    std::vector<std::optional<std::size_t>> placeOf;
    std::vector<Action> noFileAction;   // per old entry: NoFile or Dropped where it has no file
    std::vector<bool> hasFile;          // per old entry
    std::vector<std::string> added;     // names of the new entries, in order
    std::vector<bool> excluded;         // per old entry without a file: its file was left out by a pattern
};

UpdatePlan PlanUpdate(const OpenedArchive& archive, const fs::path& archivePath, const fs::path& folder,
                      const OperationOptions& options, const UpdateChoices& choices)
{
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    std::vector<ExcludedFile> excluded;
    std::vector<FolderMember> members = ListMembers(folder, archive.file.path(), options, &excluded);
    // Names that are one file in this folder have one key. The folder itself
    // is asked, never the user's files: two names of one file (a hard or
    // symbolic link) are two files to store.
    const bool mergesCase = choices.namesMergeByCase ? *choices.namesMergeByCase : FolderMergesCase(folder);
    const std::vector<std::optional<std::size_t>> files = FilesOfEntries(entries, members, mergesCase);
    const auto key = [mergesCase](std::string_view name) {
        return mergesCase ? UpperCaseKey(name) : std::u16string(name.begin(), name.end());
    };
    // An entry whose file a pattern left out: no member has its name, and
    // an excluded file does.
    std::set<std::u16string> excludedKeys;
    for (const ExcludedFile& file : excluded)
        excludedKeys.insert(key(file.name));
    for (const FolderMember& member : members)
        excludedKeys.erase(key(member.name));

    UpdatePlan plan;
    plan.placeOf.resize(entries.size());
    plan.hasFile.resize(entries.size(), false);
    plan.excluded.resize(entries.size(), false);
    std::vector<bool> placed(members.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PlannedEntry planned{std::string(entries[i].name), i, nullptr};
        if (files[i]) {
            planned.file = std::make_unique<FolderMember>(members[*files[i]]);
            placed[*files[i]] = true;
            plan.hasFile[i] = true;
        } else {
            plan.excluded[i] = excludedKeys.contains(key(entries[i].name));
            if (choices.dropMissing)
                continue;
        }
        plan.placeOf[i] = plan.entries.size();
        plan.entries.push_back(std::move(planned));
    }
    for (std::size_t m = 0; m < members.size(); ++m) {
        if (placed[m])
            continue;
        plan.added.push_back(members[m].name);
        plan.entries.push_back({members[m].name, std::nullopt, std::make_unique<FolderMember>(std::move(members[m]))});
    }
    // A folder that has a file for not one entry is not the archive's own
    // (a downloads folder, the wrong game's): bringing the archive in line
    // with it would add strangers, or with --delete empty it.
    if (!entries.empty() && std::find(plan.hasFile.begin(), plan.hasFile.end(), true) == plan.hasFile.end())
        // TRANSLATORS: "kom add" is a command and stays as it is.
        throw Error(folder,
                    Fill(_("none of its files is an entry of {0}; is it the right folder? (kom add adds files)"),
                         {Utf8FromPath(archivePath.filename())}));
    return plan;
}

UpdateReport Report(const OpenedArchive& archive, const UpdatePlan& plan, const EditResult& edit)
{
    const std::vector<EditOutcome>& outcomes = edit.outcomes;
    UpdateReport report;
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Action action = Action::Dropped;
        if (plan.placeOf[i])
            action = !plan.hasFile[i] ? Action::NoFile
                     : outcomes[*plan.placeOf[i]] == EditOutcome::Kept ? Action::Kept
                                                                         : Action::Replaced;
        report.items.push_back({action, std::string(entries[i].name), !plan.hasFile[i] && plan.excluded[i], false,
                                plan.placeOf[i] ? edit.damage[*plan.placeOf[i]] : std::string()});
    }
    for (const std::string& name : plan.added)
        report.items.push_back({Action::Added, name});
    return report;
}

} // namespace

UpdateReport UpdateKom(const fs::path& archiveName, const fs::path& folder, const OperationOptions& options,
                       const UpdateChoices& choices)
{
    // This kom's alone until it is replaced.
    HeldArchive held = HoldArchive(archiveName, options);
    OpenedArchive archive = OpenHeldArchive(held);
    const UpdatePlan plan = PlanUpdate(archive, archiveName, folder, options, choices);
    const EditResult result = ApplyEdit(archive, held, plan.entries, options);
    UpdateReport report = Report(archive, plan, result);
    report.rewritten = result.rewritten;
    report.stamp = result.stamp;
    return report;
}

UpdateReport PreviewUpdate(const fs::path& archivePath, const fs::path& folder, const OperationOptions& options,
                           const UpdateChoices& choices, EntriesPastEnd pastEnd)
{
    const OpenedArchive archive = OpenArchive(archivePath, pastEnd);
    UpdatePlan plan = PlanUpdate(archive, archivePath, folder, options, choices);
    std::vector<Problem> lost;
    std::vector<std::size_t> lostEntries;
    for (PlannedEntry& planned : plan.entries)
        if (planned.entry && planned.file)
            if (std::optional<std::string> cut = PastEndProblem(archive.index, archive.index.entries[*planned.entry])) {
                // No bytes to compare the file with: the entry stays as it lies.
                lost.push_back({planned.name, std::move(*cut), true});
                lostEntries.push_back(*planned.entry);
                planned.file.reset();
            }
    UpdateReport report = Report(archive, plan, PreviewEdit(archive, archivePath, plan.entries, options));
    // The first items are the old entries, in table order.
    for (const std::size_t i : lostEntries)
        report.items[i].lost = true;
    report.cutOff = CutOffOf(archive.index);
    report.lost = std::move(lost);
    for (const UpdateReport::Item& item : report.items)
        report.rewritten = report.rewritten || (item.action != Action::Kept && item.action != Action::NoFile);
    return report;
}

} // namespace kom
