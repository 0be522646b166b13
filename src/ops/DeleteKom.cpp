/*
 * Turns a choice of entries, made by operand or by number, into a plan of the entries to keep,
 * which ApplyEdit then carries out. Both public functions hold the archive first, open it through
 * that hold and settle the choice against the table just read. An operand without a match or a
 * number past the table ends the call before ApplyEdit.
 */
#include "ops/DeleteKom.h"

#include "names/NamePattern.h"
#include "ops/ArchiveAssembly.h"
#include "ops/ArchiveEdit.h"
#include "ops/OpenArchive.h"
#include "platform/Error.h"
#include "platform/Translation.h"

#include <algorithm>
#include <stdexcept>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Every entry but the chosen (in table order, each once) kept as it lies.
DeleteReport DeleteChosen(OpenedArchive& archive, const HeldArchive& held, const std::vector<std::size_t>& chosen,
                          const OperationOptions& options)
{
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    DeleteReport report;
    std::vector<PlannedEntry> plan;
    plan.reserve(entries.size() - chosen.size());
    std::size_t next = 0;   // in chosen
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // One pass over both lists, which works only while chosen is ascending and free of
        // duplicates. With 5 entries and chosen {1, 3}, next moves on at 1 and 3, and the plan
        // keeps 0, 2 and 4. With {3, 1}, next would stay on the 1 after entry 3, and entry 1 would
        // be kept.
        if (next < chosen.size() && chosen[next] == i) {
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

} // namespace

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
    if (!selection.unmatched.empty()) {
        DeleteReport report;
        report.unmatched = std::move(selection.unmatched);
        return report;
    }
    return DeleteChosen(archive, held, selection.chosen, options);
}

DeleteReport DeleteKomEntries(const fs::path& archiveName, const std::vector<std::size_t>& entries,
                              const OperationOptions& options)
{
    if (!options.readAs)
        throw std::invalid_argument("DeleteKomEntries: entries are numbered in the table as read (readAs)");
    // As it was read, or refused: the numbers are that table's.
    HeldArchive held = HoldArchive(archiveName, options);
    OpenedArchive archive = OpenHeldArchive(held);
    std::vector<std::size_t> chosen = entries;
    std::sort(chosen.begin(), chosen.end());
    // std::unique drops only neighbouring duplicates, hence the sort before it.
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    // Once sorted, the last number speaks for the rest. The message counts from 1: index 5 in a
    // table of 5 entries is reported as number 6.
    if (!chosen.empty() && chosen.back() >= archive.index.entries.size())
        throw Error(archiveName, Fill(_("the archive has no entry number {0}; nothing changed"),
                                      {std::to_string(chosen.back() + 1)}));
    return DeleteChosen(archive, held, chosen, options);
}

} // namespace kom
