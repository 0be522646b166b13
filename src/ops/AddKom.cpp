#include "ops/AddKom.h"

#include "names/MemberOrder.h"
#include "ops/ArchiveAssembly.h"
#include "ops/FolderMembers.h"
#include "ops/OpenArchive.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"

#include <map>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Where each file goes among the archive's entries, as AddKom plans it.
struct AddPlan {
    std::vector<PlannedEntry> plan;
    std::vector<std::size_t> placeOf;   // per file, in plan
};

AddPlan PlanAdd(const OpenedArchive& archive, const fs::path& archiveName, const std::vector<AddedFile>& files,
                const OperationOptions& options)
{
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    std::map<std::string, std::size_t, std::less<>> lastWithName;
    std::map<std::u16string, std::size_t> lastWithKey;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        lastWithName[std::string(entries[i].name)] = i;
        lastWithKey[UpperCaseKey(entries[i].name)] = i;
    }

    AddPlan result;
    std::vector<PlannedEntry>& plan = result.plan;
    plan.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        plan.push_back({std::string(entries[i].name), i, nullptr});
    std::map<std::u16string, std::string> given;   // names given so far, by key
    for (const AddedFile& file : files) {
        const std::u16string key = UpperCaseKey(file.name);
        if (const auto earlier = given.find(key); earlier != given.end())
            throw Error(file.path,
                        earlier->second == file.name
                            ? Fill(_("the entry name \"{0}\" is given twice"), {file.name})
                            : Fill(_("\"{0}\" and \"{1}\" differ only in letter case; Windows takes them for one file"),
                                   {file.name, earlier->second}));
        given.emplace(key, file.name);
        // "kom add x.kom *" in the archive's own folder: its old bytes are no entry of its new self.
        if (NamesSameFile(file.path, archiveName))
            throw Error(file.path, _("is the archive itself; it cannot be one of its entries"));
        FolderMember member = MemberOfFile(file.path, file.name, options);
        if (const auto same = lastWithName.find(file.name); same != lastWithName.end()) {
            plan[same->second].file = std::make_unique<FolderMember>(std::move(member));
            result.placeOf.push_back(same->second);
            continue;
        }
        if (const auto other = lastWithKey.find(key); other != lastWithKey.end())
            throw Error(file.path, HeldInOtherCase(entries[other->second].name));
        result.placeOf.push_back(plan.size());
        plan.push_back({file.name, std::nullopt, std::make_unique<FolderMember>(std::move(member))});
    }
    return result;
}

} // namespace

std::optional<std::string> FolderOperandProblem(const fs::path& path, std::string_view shown)
{
    if (IsFolder(path) || NamesFolderOnly(path))
        return Fill(_("{0}: is a folder; kom add takes files (kom update ARCHIVE FOLDER stores a folder's files)"),
                    {shown});
    return std::nullopt;
}

AddReport AddKom(const fs::path& archiveName, const std::vector<AddedFile>& files, const OperationOptions& options)
{
    // This kom's alone until it is replaced.
    HeldArchive held = HoldArchive(archiveName, options);
    OpenedArchive archive = OpenHeldArchive(held);
    const AddPlan planned = PlanAdd(archive, archiveName, files, options);
    const EditResult result = ApplyEdit(archive, held, planned.plan, options);
    AddReport report;
    for (const std::size_t place : planned.placeOf)
        report.outcomes.push_back(result.outcomes[place]);
    report.rewritten = result.rewritten;
    report.stamp = result.stamp;
    return report;
}

std::vector<EditOutcome> PreviewAdd(const OpenedArchive& archive, const fs::path& archiveName,
                                    const std::vector<AddedFile>& files, const OperationOptions& options)
{
    const AddPlan planned = PlanAdd(archive, archiveName, files, options);
    const std::vector<EditOutcome> all = PreviewEdit(archive, archiveName, planned.plan, options).outcomes;
    std::vector<EditOutcome> outcomes;
    for (const std::size_t place : planned.placeOf)
        outcomes.push_back(all[place]);
    return outcomes;
}

} // namespace kom
