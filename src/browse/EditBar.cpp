/*
 * Turns the state of the pending edits into what the window shows: the bar's text and buttons, the
 * title, the check cells and the wording of questions and refusals. The functions keep no state of
 * their own and work the result out afresh from PendingEdits and BrowseModel at each call, so the
 * window has to ask again after either changes. A change of the archive from outside outranks
 * saved files in both the bar and the title.
 */
#include "browse/EditBar.h"

#include "browse/Keys.h"
#include "platform/Translation.h"

#include <string>

namespace kom::browse {

BarState BarOf(const PendingEdits& edits)
{
    BarState bar{edits.BarText(), {}};
    // The text decides whether there is a bar: with none, no buttons are offered either, whatever
    // else the edits hold.
    if (bar.text.empty())
        return bar;
    // Writing back is not offered once the archive has changed outside. With two files saved the
    // buttons are Reopen and SaveElsewhere; with none saved there is nothing to copy out, so
    // Reopen stands alone.
    if (edits.ArchiveChangedOutside()) {
        bar.buttons.push_back(BarButton::Reopen);
        if (edits.ChangedCount() > 0)
            bar.buttons.push_back(BarButton::SaveElsewhere);
    } else {
        bar.buttons = {BarButton::WriteBack, BarButton::Discard};
    }
    return bar;
}

std::string BarButtonLabel(BarButton button)
{
    // WriteBack and Update share one label and key, since Ctrl+S maps to a single action. The
    // switch has no default, which lets a compiler warn when a new button is left without a label.
    switch (button) {
    case BarButton::WriteBack:
    case BarButton::Update: return WriteBackLabel() + " (" + ActionKeyText(Action::WriteBack) + ")";
    // TRANSLATORS: the browser's bar: ends the comparison shown (Ctrl+D).
    case BarButton::EndComparison: return _("End the comparison");
    case BarButton::Discard: return DiscardLabel();
    case BarButton::Reopen: return ReopenLabel();
    // TRANSLATORS: the browser's bar: copies the saved files into a folder the user chooses.
    case BarButton::SaveElsewhere: return _("Save the files elsewhere…");
    }
    return {};
}

std::string TitleWithEdits(const BrowseModel& model, const PendingEdits* edits)
{
    std::string title = model.WindowTitle();
    // Callers may pass null edits; the model's title then stands unchanged, as it does when no
    // archive is open.
    if (!edits || !model.IsOpen())
        return title;
    if (edits->ArchiveChangedOutside())
        // TRANSLATORS: the browser's title, when the archive it shows was written by another program since it was read.
        return Fill(_("{0} (changed by another program)"), {title});
    const std::size_t count = edits->ChangedCount();
    if (count == 0)
        return title;
    // TRANSLATORS: the browser's title: {0} is "data.kom — komview", {1} how many files were saved in their programs.
    return Fill(Plural("{0} ({1} file modified)", "{0} ({1} files modified)", count),
                {std::move(title), std::to_string(count)});
}

std::string CellWithEdits(const BrowseModel& model, const PendingEdits* edits, std::size_t row, Column column)
{
    // The column and the null checks come first, so entries is indexed only when an index exists.
    // The lookup is by name, so entries sharing a name are marked together.
    if (column == Column::Check && edits && model.Index() &&
        edits->IsChanged(model.Index()->entries[model.EntryOfRow(row)].name))
        return ModifiedText();
    return model.CellText(row, column);
}

std::string QuestionBody(const Question& question)
{
    // With lines \"a\" and \"b\" the result is text, an empty line, a, b: one newline is added
    // before the loop and one before each line.
    std::string body = question.text;
    if (!question.lines.empty())
        body += "\n";
    for (const std::string& line : question.lines)
        body += "\n" + line;
    return body;
}

// TRANSLATORS: the answers of the browser's questions before an edit.
std::string YesWord()
{
    return _("Yes");
}

std::string NoWord()
{
    return _("No");
}

std::string BusyText(Waited action)
{
    switch (action) {
    case Waited::Extract:
        return _("Nothing was extracted: other work is running. Extract again once it has ended.");
    case Waited::Add:
        return _("Nothing was added: other work is running. Drop the files again once it has ended.");
    case Waited::WriteBack:
        return _("Nothing was written back: other work is running. Write back again once it has ended.");
    case Waited::Delete:
        return _("Nothing was deleted: other work is running. Delete again once it has ended.");
    case Waited::Rename:
        return _("Nothing was renamed: other work is running. Rename again once it has ended.");
    case Waited::Compare:
        return _("Nothing was compared: other work is running. Compare again once it has ended.");
    case Waited::Open:
        return _("Nothing was opened: other work is running. Open it again once it has ended.");
    case Waited::Drag:
        return _("Nothing was dragged out: other work is running. Drag again once it has ended.");
    case Waited::Reopen:
        return _("The archive was not opened again: other work is running. Open it again once it has ended.");
    }
    return {};
}

} // namespace kom::browse
