#include "ops/DeleteKom.h"

#include "names/NamePattern.h"
#include "ops/ArchiveAssembly.h"
#include "ops/ArchiveEdit.h"
#include "ops/OpenArchive.h"

namespace kom {

namespace fs = std::filesystem;

DeleteReport DeleteKom(const fs::path& archiveName, const std::vector<std::string>& operands,
                       const OperationOptions& options, bool ignoreCase)
{
    // This kom's alone until it is replaced.
    HeldArchive held = HoldArchive(archiveName, options);
    OpenedArchive archive = OpenHeldArchive(held);
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const IndexedEntry& entry : entries)
        names.push_back(entry.name);
    NameSelection selection = SelectNames(operands, names, ignoreCase);
    names = {};
    DeleteReport report;
    report.unmatched = std::move(selection.unmatched);
    if (!report.unmatched.empty())
        return report;
    std::vector<PlannedEntry> plan;
    plan.reserve(entries.size() - selection.chosen.size());
    std::size_t next = 0;   // in selection.chosen
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (next < selection.chosen.size() && selection.chosen[next] == i) {
            report.removed.emplace_back(entries[i].name);
            ++next;
        } else {
            plan.push_back({std::string(entries[i].name), i, nullptr});
        }
    }
    const EditResult result = ApplyEdit(archive, held, plan, options);
    report.rewritten = result.rewritten;
    report.stamp = result.stamp;
    return report;
}

} // namespace kom
