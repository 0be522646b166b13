#include "ops/DeleteKom.h"

#include "ops/ArchiveAssembly.h"
#include "ops/ArchiveEdit.h"
#include "ops/NamePattern.h"
#include "ops/OpenArchive.h"

namespace kom {

namespace fs = std::filesystem;

DeleteReport DeleteKom(const fs::path& archiveName, const std::vector<std::string>& operands,
                       const OperationOptions& options)
{
    // This kom's alone until it is replaced.
    HeldArchive held = HoldArchive(archiveName, options);
    OpenedArchive archive = OpenHeldArchive(held);
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    DeleteReport report;
    std::vector<bool> used(operands.size(), false);
    std::vector<PlannedEntry> plan;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bool remove = false;
        for (std::size_t p = 0; p < operands.size(); ++p)
            if (entries[i].name == operands[p] || MatchesPattern(operands[p], entries[i].name))
                remove = used[p] = true;
        if (remove)
            report.removed.emplace_back(entries[i].name);
        else
            plan.push_back({std::string(entries[i].name), i, std::nullopt});
    }
    for (std::size_t p = 0; p < operands.size(); ++p)
        if (!used[p])
            report.unmatched.push_back(operands[p]);
    if (!report.unmatched.empty())
        return report;
    report.rewritten = ApplyEdit(archive, held, plan, options).rewritten;
    return report;
}

} // namespace kom
