// The window's edits of the archive it shows: files dropped in, Del, F2's
// cell. What each plans, asks and refuses comes from kombrowse
// (EditPlans, RenameCell, EditBar); the writes run as the model's jobs,
// through the library's editors, and after each the archive is read again.
#include "view/fltk/TfrmView.h"

#include "browse/EditBar.h"
#include "browse/RenameCell.h"
#include "platform/Translation.h"
#include "ui/Messages.h"
#include "ui/fltk/TMessageBox.h"
#include "ui/fltk/TTextBlock.h"
#include "ui/fltk/TextDrawing.h"
#include "view/fltk/TEntryTable.h"
#include "view/fltk/TPreviewPane.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>

// Xlib's None (0L), which FLTK's headers bring in, is a word of the model's.
#undef None

#include <algorithm>
#include <set>
#include <utility>

namespace browse = kom::browse;

namespace {

constexpr Fl_Fontsize kTextSize = 13;
constexpr int kRenameHeight = 24;
// F2's cell is at least this wide, whatever the name column's width.
constexpr int kRenameWidth = 320;

} // namespace

// F2's cell: Enter commits, Escape cancels, every edit is checked at once;
// a click in the list or another action cancels it.
class TRenameInput final : public Fl_Input {
public:
    TRenameInput(int x, int y, int w, int h, std::function<void()> enter, std::function<void()> escape)
        : Fl_Input(x, y, w, h), enter_(std::move(enter)), escape_(std::move(escape))
    {
    }
    // Enter and Escape are taken before Fl_Input sees them, and returning 1 marks them used. An
    // Escape left unused would go on to the window, which FLTK closes on it by default.
    int handle(int event) override
    {
        if (event == FL_KEYBOARD) {
            switch (Fl::event_key()) {
            case FL_Enter:
            case FL_KP_Enter: enter_(); return 1;
            case FL_Escape: escape_(); return 1;
            default: break;
            }
        }
        return Fl_Input::handle(event);
    }

private:
    std::function<void()> enter_, escape_;
};

// Builds the cell once and leaves it hidden; StartRename places and fills it, RenameTyped sizes it
// to its note. Both callbacks lead back into this window, Enter to CommitRename and Escape to
// EndRename.
void TfrmView::MakeRenameCell()
{
    pnl_Rename = new Fl_Group(0, 0, kRenameWidth, kRenameHeight + 4);
    pnl_Rename->box(FL_BORDER_BOX);
    pnl_Rename->color(fl_rgb_color(255, 250, 220));
    edt_Rename = new TRenameInput(
        0, 0, kRenameWidth, kRenameHeight, [this] { CommitRename(); }, [this] { EndRename(); });
    edt_Rename->textsize(kTextSize);
    edt_Rename->textfont(TPreviewPane::TypingFont());
    // The callback runs on each edit by the user, not when value() is set from code, which is why
    // StartRename calls RenameTyped itself.
    edt_Rename->when(FL_WHEN_CHANGED);
    edt_Rename->callback([](Fl_Widget*, void* data) { static_cast<TfrmView*>(data)->RenameTyped(); }, this);
    lbl_RenameNote = new TTextBlock(4, kRenameHeight + 2, kRenameWidth - 8, 0, kTextSize);
    // Without a resizable child, a new size of the panel doesn't stretch the input or the note;
    // their places are set by hand.
    pnl_Rename->resizable(nullptr);
    pnl_Rename->end();
    pnl_Rename->hide();
}

// Yes is button 0 and No is button 1, which is also the box's cancel button, so only a chosen Yes
// gives true. The focus goes back to the list after either answer.
bool TfrmView::Ask(const browse::Question& question)
{
    const bool yes = ShowBox({title_, browse::QuestionBody(question), {browse::YesWord(), browse::NoWord()},
                              question.defaultYes ? 0 : 1, 1},
                             this) == 0;
    grd_Entries->take_focus();
    return yes;
}

void TfrmView::Say(std::string note)
{
    note_ = std::move(note);
    ShowStatus();
}

// The common path of the edits made in the window: write runs as a job, and its end reads the
// archive again and shows said. rewritten names the entries whose contents the write replaces or
// adds. Callers check JobRunning() or start this from a job's end.
void TfrmView::RunEdit(std::function<std::optional<kom::FileStamp>(const kom::OperationOptions&)> write,
                       std::vector<std::string> rewritten, std::string said)
{
    cancelled_ = false;
    // Set before the job starts, so that ArchiveTouched only notes events while the job writes the
    // file, instead of judging them against the table read earlier.
    editing_ = true;
    // The job stores its stamp here and the end callback reads it; shared ownership keeps the
    // place alive after this method has returned.
    auto written = std::make_shared<std::optional<kom::FileStamp>>();
    model_.RunJob([write = std::move(write), written](const kom::OperationOptions& options) { *written = write(options); },
                  [this, rewritten = std::move(rewritten), said = std::move(said), written](
                                        const browse::JobEnd& end) {
        editing_ = false;
        if (end.error) {
            EditFailed(end.error);
            return;
        }
        ReadAgainAfterEdit(rewritten, *written);
        Say(said);
        // Only now do the table and edits_ know the new file, so a touch noted during the write
        // can be judged. The flag is cleared by the same step, and one noted touch leads to one
        // check.
        if (std::exchange(touchedWhileEditing_, false))
            ArchiveTouched();
    });
    ShowStatus();
}

void TfrmView::EditFailed(const std::exception_ptr& error)
{
    // A touch noted during the failed write isn't kept for later: where there are edits_, the
    // archive is checked right here.
    touchedWhileEditing_ = false;
    // Refused because another program changed the archive since the window
    // read it: nothing was written; the bar says so and offers to open it again.
    if (edits_ && (edits_->CheckArchive() || edits_->ArchiveChangedOutside())) {
        cancelled_ = false;
        ShowModel();
        ShowBar();
        return;
    }
    ShowFailure(error);
}

void TfrmView::ReadAgainAfterEdit(const std::vector<std::string>& rewritten,
                                  const std::optional<kom::FileStamp>& written)
{
    // EditedHere needs the archive as just read, so it follows the reading and is left out when
    // the archive could not be opened again.
    if (ShowArchiveAgain([&] { model_.ReadAgain(rewritten, written); }) && edits_)
        edits_->EditedHere(*model_.Archive(), rewritten, model_.ReadAs());
    ShowModel();
    ShowBar();
}

// Runs read, which replaces the model's table, and puts the filter, order, selection and scroll
// position back around it. Returns false when no archive is open afterwards; callers then must not
// use model_.Archive().
bool TfrmView::ShowArchiveAgain(const std::function<void()>& read)
{
    // A comparison's marks are by entry number: they end with the table read.
    EndComparison();
    // What the window shows, by entry name: entry numbers change with the edit.
    const auto nameOf = [this](std::size_t entry) { return std::string(model_.Index()->entries[entry].name); };
    std::set<std::string> selected;
    for (const std::size_t entry : model_.SelectedEntries())
        selected.insert(nameOf(entry));
    // The focus is kept by name too, and before read(), since nameOf looks into the index that
    // read() replaces.
    std::optional<std::string> focus;
    if (const auto row = model_.FocusRow())
        focus = nameOf(model_.EntryOfRow(*row));
    const std::string filter = model_.FilterText();
    const browse::Show show = model_.ShowChoice();
    const std::optional<browse::Column> sortColumn = model_.SortColumn();
    const bool sortReversed = model_.SortReversed();
    const int topRow = grd_Entries->row_position();

    // The preview belongs to an entry number of the old table, so it is cancelled and forgotten
    // before that table goes.
    preview_.Cancel();
    previewed_.reset();
    read();
    if (!model_.IsOpen()) {
        // The window says why; saves not written back stay, and the bar
        // offers to save them elsewhere.
        if (edits_)
            edits_->CheckArchive();
        ShowModel();
        SelectionMoved();
        return false;
    }
    // Filter, choice and order come before the selection, because Click takes a row number and
    // these three decide which entry stands in which row.
    model_.SetFilter(filter);
    model_.SetShow(show);
    model_.SortBy(sortColumn, sortReversed);
    // The selection again, the focus row last so that the focus is there.
    std::optional<std::size_t> focusRow;
    // The first click has no modifier and starts a new selection; later ones set the second
    // modifier and add to it. With a, b and c selected in rows 0 to 2 and the focus on b, the
    // clicks go to row 0, row 2, then row 1.
    bool first = true;
    for (std::size_t row = 0; row < model_.RowCount(); ++row) {
        const std::string name = nameOf(model_.EntryOfRow(row));
        // The focus row is put off to the end only if it was selected as well. A name that no row
        // has now, because it was deleted or filtered out, is passed over.
        if (focus && name == *focus && selected.count(name) != 0) {
            focusRow = row;
            continue;
        }
        if (selected.count(name) != 0) {
            model_.Click(row, browse::Modifiers{false, !first, false});
            first = false;
        }
    }
    if (focusRow)
        model_.Click(*focusRow, browse::Modifiers{false, !first, false});
    ShowModel();
    // Kept within the rows that are left: a top row of 40 with 10 rows now gives 9, and an empty
    // list gives 0.
    grd_Entries->row_position(std::min(topRow, std::max(0, static_cast<int>(model_.RowCount()) - 1)));
    SelectionMoved();
    return true;
}

// --- Files dropped onto the list

void TfrmView::DropFiles(std::vector<std::filesystem::path> files)
{
    if (!model_.IsOpen())
        return;
    if (model_.JobRunning()) {
        Say(browse::BusyText(browse::Waited::Add));
        return;
    }
    // An open rename cell is closed before the plan's job starts, so it can't be committed while
    // that job runs.
    EndRename();
    auto plan = std::make_shared<browse::DropPlan>();
    cancelled_ = false;
    // A drop takes two jobs: this one only plans, and its end asks the user and then starts the
    // write through RunEdit. Nothing is written before the questions are answered.
    model_.RunJob(
        [plan, archive = model_.Archive(), path = model_.ArchivePath(), files = std::move(files)](
            const kom::OperationOptions& options) { *plan = browse::PlanDrop(*archive, path, files, options); },
        [this, plan](const browse::JobEnd& end) {
            if (end.error) {
                ShowFailure(end.error);
                return;
            }
            if (!plan->refusal.empty()) {
                ShowBox({title_, plan->refusal, {kom::ui::kOkWord}, 0, 0}, this);
                grd_Entries->take_focus();
                return;
            }
            // A No gives up the whole drop, including files that would only have been added.
            if (const std::optional<browse::Question> question = browse::ReplaceQuestion(*plan);
                question && !Ask(*question))
                return;
            std::string said = browse::UnchangedText(*plan);
            for (const std::string& warning : plan->warnings)
                said += (said.empty() ? "" : " ") + warning;
            // With nothing to write no second job is started, but the text on unchanged files and
            // the warnings is still shown.
            if (plan->files.empty()) {
                Say(std::move(said));
                return;
            }
            // Both kinds have new contents: added {a} and replaced {b} give {a, b}, which the
            // reading after the write is told.
            std::vector<std::string> rewritten = plan->added;
            for (const browse::Replacement& replaced : plan->replaced)
                rewritten.push_back(replaced.name);
            // readAs is the model's stamp of the archive as it was read; the write gets it so that
            // it can refuse a file another program has changed since.
            RunEdit([plan, path = model_.ArchivePath(), readAs = model_.ReadAs()](
                        const kom::OperationOptions& options) { return browse::WriteDrop(path, *plan, readAs, options).stamp; },
                    std::move(rewritten), std::move(said));
        });
    ShowStatus();
}

// --- Del

void TfrmView::DeleteChosen()
{
    if (!model_.IsOpen())
        return;
    if (model_.JobRunning()) {
        Say(browse::BusyText(browse::Waited::Delete));
        return;
    }
    // The numbers are copied once: the names are made from them for the question, and the job
    // deletes by the same list.
    const std::vector<std::size_t> entries = model_.SelectedEntries();
    std::vector<std::string> names;
    for (const std::size_t entry : entries)
        names.emplace_back(model_.Index()->entries[entry].name);
    if (names.empty() || !Ask(browse::DeleteQuestion(names)))
        return;
    // Exactly the entries selected, by their numbers in the table as read.
    RunEdit([entries, path = model_.ArchivePath(), readAs = model_.ReadAs()](const kom::OperationOptions& options) {
        return browse::WriteDelete(path, entries, readAs, options).stamp;
    }, {}, {});
}

// --- F2

void TfrmView::StartRename()
{
    // Only a focus row that is also selected can be renamed; otherwise F2 does nothing.
    const auto focus = model_.FocusRow();
    if (!focus || !model_.IsSelected(*focus))
        return;
    if (model_.JobRunning()) {
        Say(browse::BusyText(browse::Waited::Rename));
        return;
    }
    const int row = static_cast<int>(*focus);
    // The row is scrolled into view first, since the cell is laid over the box that CellBox
    // reports for it.
    grd_Entries->ShowRow(row);
    int x = 0, y = 0, w = 0, h = 0;
    if (!grd_Entries->CellBox(row, TableColumn(browse::Column::Name), x, y, w, h))
        return;
    // A set renamed_ is what marks the cell as open, so it is set only after the last early
    // return. It holds the entry's number, not the row's.
    renamed_ = model_.EntryOfRow(*focus);
    const int width = std::max(w, kRenameWidth);
    // The panel goes first: moving a group moves its children along, so the input's own place must
    // be set after it. A name column 200 wide gives a panel of 320 and an input of 316.
    pnl_Rename->resize(x, y - 2, width, kRenameHeight + 4);
    edt_Rename->resize(x + 2, y, width - 4, kRenameHeight);
    const std::string name(model_.Index()->entries[*renamed_].name);
    edt_Rename->value(name.c_str());
    // The cursor is at the end and the mark at 0, so the whole name is selected and typing
    // replaces it.
    edt_Rename->position(edt_Rename->size(), 0);
    RenameTyped();
    pnl_Rename->show();
    edt_Rename->take_focus();
    redraw();
}

void TfrmView::RenameTyped()
{
    if (!renamed_ || !model_.Index())
        return;
    const browse::RenameCheck check = browse::CheckRename(*model_.Index(), *renamed_, edt_Rename->value());
    // The note beside the cell, wrapped to its width, under it.
    std::vector<std::string> lines;
    const std::string note = check.Note();
    // Each line of the note is wrapped by itself. For "ab\ncd", start 0 takes "ab" and start 3
    // takes "cd", where find gives npos and the size 5 is used instead; start 6 then ends the
    // loop.
    for (std::size_t start = 0; !note.empty() && start <= note.size();) {
        const std::size_t end = std::min(note.find('\n', start), note.size());
        for (std::string& part : kom::ui::WrapLines(note.substr(start, end - start), lbl_RenameNote->w(),
                                                    kom::ui::MeasureAt(kTextSize)))
            lines.push_back(std::move(part));
        start = end + 1;
    }
    const int noteHeight = static_cast<int>(lines.size()) * kom::ui::LineHeight(kTextSize);
    lbl_RenameNote->Lines(std::move(lines));
    lbl_RenameNote->resize(pnl_Rename->x() + 4, edt_Rename->y() + kRenameHeight + 2, pnl_Rename->w() - 8, noteHeight);
    // The panel grows with the note: with no note it is 28 high, with a note of 32 it is 28 + 32 +
    // 4 = 64.
    pnl_Rename->resize(pnl_Rename->x(), pnl_Rename->y(), pnl_Rename->w(), kRenameHeight + 4 + noteHeight +
                                                                              (noteHeight > 0 ? 4 : 0));
    // Red is kept for what stops the commit; a note made of warnings alone has the usual colour
    // and Enter still works.
    lbl_RenameNote->labelcolor(check.refusal ? FL_DARK_RED : FL_FOREGROUND_COLOR);
    redraw();
}

void TfrmView::CommitRename()
{
    if (!renamed_ || !model_.Index())
        return;
    const std::string typed = edt_Rename->value();
    const browse::RenameCheck check = browse::CheckRename(*model_.Index(), *renamed_, typed);
    if (check.refusal) {
        RenameTyped();   // the reason stays beside the cell
        return;
    }
    // The old name is read before EndRename, which clears renamed_.
    const std::string oldName(model_.Index()->entries[*renamed_].name);
    EndRename();
    if (check.unchanged)
        return;
    std::string said;
    for (const std::string& warning : check.warnings)
        said += (said.empty() ? "" : " ") + warning;
    // The write finds the entry by its old name, not by number. Its stamp is wrapped in an
    // optional to fit the type RunEdit takes.
    RunEdit([oldName, typed, path = model_.ArchivePath(), readAs = model_.ReadAs()](
                const kom::OperationOptions& options) {
                return std::optional<kom::FileStamp>(browse::WriteRename(path, oldName, typed, readAs, options));
            },
            {typed}, std::move(said));
}

// Does nothing when no cell is open, so other actions can call it freely without the focus being
// pulled to the list.
void TfrmView::EndRename()
{
    if (!renamed_)
        return;
    renamed_.reset();
    pnl_Rename->hide();
    grd_Entries->take_focus();
    redraw();
}
