#include "browse/Comparison.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"

namespace kom::browse {

namespace fs = std::filesystem;

Comparison Compare(const fs::path& archivePath, const ArchiveIndex& index, const fs::path& other,
                   const OperationOptions& options)
{
    Comparison comparison;
    comparison.other = other;
    comparison.withFolder = IsFolder(other);
    comparison.report = comparison.withFolder ? DiffFolder(archivePath, other, options)
                                              : DiffArchives(archivePath, other, options);
    comparison.marks.resize(index.entries.size());
    // M and D come in table order: each belongs to the next entry of its name.
    std::size_t entry = 0;
    for (const Difference& difference : comparison.report.differences) {
        if (difference.kind == Difference::Kind::Added) {
            comparison.added.push_back(difference.name);
            continue;
        }
        while (entry < index.entries.size() && index.entries[entry].name != difference.name)
            ++entry;
        if (entry == index.entries.size())
            throw Error(archivePath, difference.name, _("the archive changed while it was compared"));
        comparison.marks[entry++] = difference.kind;
        // A damaged entry is one update replaces, as it replaces a modified one.
        ++(difference.kind == Difference::Kind::Deleted ? comparison.deleted : comparison.modified);
    }
    return comparison;
}

std::string MarkText(Difference::Kind kind)
{
    switch (kind) {
    case Difference::Kind::Modified: return "M";
    case Difference::Kind::Added: return "A";
    case Difference::Kind::Deleted: return "D";
    case Difference::Kind::Damaged: return "!";
    }
    return {};
}

std::optional<Question> UpdateQuestion(const Comparison& comparison)
{
    // Update keeps an entry without a file (D): only M and A are written.
    if (!comparison.withFolder || (comparison.modified == 0 && comparison.added.empty()))
        return std::nullopt;
    Question question;
    // TRANSLATORS: asked before the browser writes a folder's changed and new files into the archive (kom update).
    question.text = Fill(_("Update the archive from the folder: {0} replaced, {1} added?"),
                         {std::to_string(comparison.modified), std::to_string(comparison.added.size())});
    std::vector<std::string> names;
    for (const Difference& difference : comparison.report.differences)
        if (difference.kind != Difference::Kind::Deleted)
            names.push_back(MarkText(difference.kind) + " " + difference.name);
    question.lines = NamedLines(names);
    return question;
}

UpdateReport WriteUpdate(const fs::path& archivePath, const Comparison& comparison, const FileStamp& readAs,
                         const OperationOptions& options)
{
    if (!comparison.withFolder)
        throw Error(comparison.other, _("is an archive; only a folder's comparison is written back"));
    OperationOptions guarded = options;
    guarded.readAs = &readAs;
    return UpdateKom(archivePath, comparison.other, guarded);
}

} // namespace kom::browse
