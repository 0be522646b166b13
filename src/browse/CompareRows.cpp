#include "browse/CompareRows.h"

#include "cli/TerminalText.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

namespace kom::browse {

std::vector<bool> DifferingEntries(const Comparison& comparison)
{
    std::vector<bool> differing(comparison.marks.size());
    for (std::size_t e = 0; e < differing.size(); ++e)
        differing[e] = comparison.marks[e].has_value();
    return differing;
}

std::size_t AddedRowsShown(const BrowseModel& model, const Comparison& comparison)
{
    return model.ShowChoice() == Show::DamagedOnly ? 0 : comparison.added.size();
}

std::string MarkColumnTitle()
{
    // TRANSLATORS: the title of the browser's column of kom diff's marks (M, A, D) while a comparison is shown.
    return _("Diff");
}

std::string MarkCell(const BrowseModel& model, const Comparison& comparison, std::size_t row)
{
    if (row >= model.RowCount())
        return MarkText(Difference::Kind::Added);
    const std::size_t entry = model.EntryOfRow(row);
    if (entry >= comparison.marks.size() || !comparison.marks[entry])
        return {};
    return MarkText(*comparison.marks[entry]);
}

std::string AddedRowCell(const Comparison& comparison, std::size_t addedRow, Column column)
{
    if (column != Column::Name || addedRow >= comparison.added.size())
        return {};
    return cli::TerminalText(comparison.added[addedRow]);
}

BarState ComparisonBar(const Comparison& comparison)
{
    BarState bar;
    // A folder's path may end with a separator: its name is the one before.
    const std::filesystem::path& path = comparison.other;
    const std::string other = cli::TerminalText(Utf8FromPath(path.has_filename() ? path.filename()
                                                                                  : path.parent_path().filename()));
    const std::string modified = std::to_string(comparison.modified);
    const std::string added = std::to_string(comparison.added.size());
    const std::string deleted = std::to_string(comparison.deleted);
    bar.text = comparison.withFolder
                   // TRANSLATORS: the browser's bar while the archive is compared with a folder, in kom diff's words.
                   ? Fill(_("Compared with the folder {0}: {1} modified, {2} added, {3} with no file."),
                          {other, modified, added, deleted})
                   // TRANSLATORS: the browser's bar while the archive is compared with another archive.
                   : Fill(_("Compared with the archive {0}: {1} modified, {2} added, {3} deleted."),
                          {other, modified, added, deleted});
    if (UpdateQuestion(comparison))
        bar.buttons.push_back(BarButton::Update);
    bar.buttons.push_back(BarButton::EndComparison);
    return bar;
}

std::string CompareChoiceText()
{
    // TRANSLATORS: asked by Ctrl+D in the browser, before a folder or an archive is chosen.
    return _("Compare the archive with a folder or with another archive?");
}

std::string CompareFolderLabel()
{
    // TRANSLATORS: an answer of "Compare the archive with a folder or with another archive?".
    return _("A folder…");
}

std::string CompareArchiveLabel()
{
    // TRANSLATORS: an answer of "Compare the archive with a folder or with another archive?".
    return _("An archive…");
}

} // namespace kom::browse
