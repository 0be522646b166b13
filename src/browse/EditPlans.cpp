/*
 * Plans the browser's edits and carries them out in two stages: a plan or question is made first
 * without writing, and a Write function is called with the answer. A drop runs through PlanDrop,
 * which sorts the files by the outcome PreviewAdd foresees, then ReplaceQuestion and
 * UnchangedText, which word the plan, and WriteDrop, which hands its remaining files to AddKom.
 * The writers pass on the stamp the window read, so the plan and the write refer to the same state
 * of the archive.
 */
#include "browse/EditPlans.h"

#include "browse/StatusText.h"
#include "cli/NamedList.h"
#include "names/EntryName.h"
#include "ops/RenameKom.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <algorithm>

namespace kom::browse {

namespace fs = std::filesystem;

std::vector<std::string> NamedLines(const std::vector<std::string>& items)
{
    // NamedCount must not exceed the number of items, or the subtraction below would wrap. If it
    // answers 10 for 13 items, the result has eleven lines, the last one \"and 3 more\".
    const std::size_t named = cli::NamedCount(items.size());
    std::vector<std::string> lines(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(named));
    if (const std::size_t more = items.size() - named; more > 0)
        lines.push_back(Fill(Plural("and {0} more", "and {0} more", more), {std::to_string(more)}));
    return lines;
}

DropPlan PlanDrop(const OpenedArchive& archive, const fs::path& archivePath, const std::vector<fs::path>& dropped,
                  const OperationOptions& options)
{
    DropPlan plan;
    std::vector<AddedFile> files;
    for (const fs::path& path : dropped) {
        // The first operand with a problem ends the planning; files is still a local list here, so
        // the plan returned carries nothing but the refusal.
        if (std::optional<std::string> problem = FolderOperandProblem(path, Utf8FromPath(path))) {
            plan.refusal = std::move(*problem);
            return plan;
        }
        // As kom add names it: the name the file has in its folder.
        files.push_back({path, Utf8FromPath(NameInFolder(path))});
    }
    // Only the warning handler is swapped, on a copy of the options: warnings are collected in the
    // plan for the window to show, each worded as an Error of the same path and reason would be.
    OperationOptions heard = options;
    heard.warn = [&](const Warning& warning) {
        plan.warnings.push_back(Error(warning.path, warning.reason).what());
    };
    std::vector<EditOutcome> outcomes;
    try {
        outcomes = PreviewAdd(archive, archivePath, files, heard);
    } catch (const Error& error) {
        // Emptying the plan also drops warnings the preview had already reported, so a refused
        // drop shows its reason alone.
        plan = {};
        plan.refusal = error.what();
        return plan;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        AddedFile& file = files[i];
        // Outcomes are matched to files by position. Kept uses continue to skip the push after the
        // switch, which keeps an unchanged file out of plan.files; the other two break and reach
        // it.
        switch (outcomes[i]) {
        case EditOutcome::Kept:
            plan.unchanged.push_back(file.name);
            continue;
        case EditOutcome::Replaced: {
            // The loop runs on past a match: with two entries of the name sized 10 and 30, oldSize
            // ends as 30. A negative hint counts as 0, which keeps the cast to unsigned from
            // giving a huge size.
            std::int64_t oldSize = 0;
            for (const IndexedEntry& entry : archive.index.entries)
                if (entry.name == file.name)
                    oldSize = std::max<std::int64_t>(entry.sizeHint, 0);   // the last of the name, as add takes it
            plan.replaced.push_back({file.name, static_cast<std::uint64_t>(oldSize), File::OpenRead(file.path).Size()});
            break;
        }
        case EditOutcome::Added:
            plan.added.push_back(file.name);
            break;
        }
        // The move comes last because the cases above still read the file's name and path.
        plan.files.push_back(std::move(file));
    }
    return plan;
}

std::optional<Question> ReplaceQuestion(const DropPlan& plan)
{
    if (plan.replaced.empty())
        return std::nullopt;
    Question question;
    const std::size_t count = plan.replaced.size();
    // TRANSLATORS: asked before files dropped onto the browser's list replace entries of their names.
    question.text = Fill(Plural("Replace {0} file?", "Replace {0} files?", count), {std::to_string(count)});
    // A line is made for each replacement and NamedLines then shortens the list, so the count in
    // the text stays that of the whole plan.
    std::vector<std::string> items;
    for (const Replacement& replaced : plan.replaced)
        // TRANSLATORS: one line of the replace question: the entry, its size now and the dropped file's.
        items.push_back(Fill(_("{0}: {1} → {2}"), {replaced.name, SizeText(replaced.oldSize),
                                                   SizeText(replaced.newSize)}));
    question.lines = NamedLines(items);
    return question;
}

std::string UnchangedText(const DropPlan& plan)
{
    if (plan.unchanged.empty())
        return {};
    const std::size_t count = plan.unchanged.size();
    std::string names;
    // The \"and N more\" line is joined like a name, giving for instance \"a.xml, b.lua, and 3
    // more\".
    for (const std::string& line : NamedLines(plan.unchanged))
        names += (names.empty() ? "" : ", ") + line;
    return Fill(Plural("{0} file equals its entry and was skipped: {1}",
                       "{0} files equal their entries and were skipped: {1}", count),
                {std::to_string(count), names});
}

AddReport WriteDrop(const fs::path& archivePath, const DropPlan& plan, const FileStamp& readAs,
                    const OperationOptions& options)
{
    // An empty plan returns the stamp that was read, so the caller can keep the report's stamp
    // without asking whether a write took place.
    if (plan.files.empty()) {
        AddReport report;
        report.stamp = readAs;   // nothing written
        return report;
    }
    // The guard is set on a copy, leaving the caller's options as they were. It holds a pointer to
    // readAs, which stays valid because the edit ends before this function returns.
    OperationOptions guarded = options;
    guarded.readAs = &readAs;
    return AddKom(archivePath, plan.files, guarded);
}

Question DeleteQuestion(const std::vector<std::string>& names)
{
    Question question;
    const std::size_t count = names.size();
    // TRANSLATORS: asked before Del deletes the selected entries from the archive.
    question.text = Fill(Plural("Delete {0} entry?", "Delete {0} entries?", count), {std::to_string(count)});
    question.lines = NamedLines(names);
    return question;
}

DeleteReport WriteDelete(const fs::path& archivePath, const std::vector<std::size_t>& entries, const FileStamp& readAs,
                         const OperationOptions& options)
{
    OperationOptions guarded = options;
    guarded.readAs = &readAs;
    return DeleteKomEntries(archivePath, entries, guarded);
}

std::optional<std::string> RenameRefusal(const ArchiveIndex& index, std::size_t entry, std::string_view newName)
{
    // Views avoid copying the names and last as long as index does. They are kept in table order,
    // so entry means the same position in both lists.
    std::vector<std::string_view> names;
    names.reserve(index.entries.size());
    for (const IndexedEntry& indexed : index.entries)
        names.push_back(indexed.name);
    return RenameProblem(names, entry, newName);
}

std::vector<std::string> RenameWarnings(std::string_view newName)
{
    return NameWarnings(newName);
}

FileStamp WriteRename(const fs::path& archivePath, const std::string& oldName, const std::string& newName,
                      const FileStamp& readAs, const OperationOptions& options)
{
    OperationOptions guarded = options;
    guarded.readAs = &readAs;
    return RenameKom(archivePath, oldName, newName, guarded);
}

} // namespace kom::browse
