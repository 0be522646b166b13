// The window's side of entries edited in their own programs: a watch on
// the private folder whose events are debounced on the window's clock and
// judged by PendingEdits, the bar above the list, the write back as one of
// the model's jobs, the question on closing, the edits a killed window
// left; and the watch on the archive's own folder, which tells when
// another program changed it under the window.
#include "view/fltk/TfrmView.h"

#include "browse/CompareRows.h"
#include "browse/EditBar.h"
#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "ui/Messages.h"
#include "ui/TextFit.h"
#include "ui/fltk/TMessageBox.h"
#include "ui/fltk/TTextBlock.h"
#include "ui/fltk/TextDrawing.h"
#include "view/Launch.h"
#include "view/fltk/TEntryTable.h"
#include "view/fltk/TLabelButton.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Tile.H>

// Xlib's None (0L), which FLTK's headers bring in, is a word of the model's.
#undef None

#include <algorithm>
#include <chrono>
#include <utility>

namespace browse = kom::browse;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kGap = 6;
constexpr int kButtonHeight = 26;
constexpr Fl_Fontsize kTextSize = 13;
constexpr int kBarPadding = 4;

} // namespace

// Builds the bar hidden at the top edge of the split pane. ShowBar fills it and moves the pane
// down under it; the bar's own top stays as the place the list returns to.
void TfrmView::MakeBar()
{
    pnl_Bar = new Fl_Group(kGap, pnl_Split->y(), pnl_Split->w() - 2 * kGap, kButtonHeight + 2 * kBarPadding);
    pnl_Bar->box(FL_BORDER_BOX);
    pnl_Bar->color(fl_rgb_color(255, 240, 190));
    lbl_Bar = new TTextBlock(pnl_Bar->x() + 2 * kBarPadding, pnl_Bar->y() + kBarPadding, 100, kButtonHeight, kTextSize);
    for (TLabelButton*& button : btn_Bar) {
        button = new TLabelButton(pnl_Bar->x(), pnl_Bar->y() + kBarPadding, 80, kButtonHeight, "");
        button->clear_visible_focus();
        button->callback([](Fl_Widget* widget, void* data) {
            auto* self = static_cast<TfrmView*>(data);
            // Both buttons share this callback, so the widget tells which was pressed. The number
            // is checked against barButtons_, which can hold fewer than two.
            const std::size_t pressed = widget == self->btn_Bar[0] ? 0 : 1;
            if (pressed < self->barButtons_.size())
                self->BarPressed(self->barButtons_[pressed]);
        }, this);
    }
    pnl_Bar->resizable(lbl_Bar);
    pnl_Bar->end();
    pnl_Bar->hide();
}

// Brings the bar in line with the present state, and is called after whatever may change it.
// Pending edits come first; a comparison gets the bar only while the edits have no text for it.
void TfrmView::ShowBar()
{
    browse::BarState bar = edits_ ? browse::BarOf(*edits_) : browse::BarState{};
    if (bar.text.empty() && comparison_)
        bar = browse::ComparisonBar(*comparison_);
    // Kept so that a press is matched to the buttons as they were last shown.
    barButtons_ = bar.buttons;
    const int top = pnl_Bar->y();
    // The pane's lower edge is taken before the pane moves, so that only its top changes and its
    // height makes up the difference.
    const int bottom = pnl_Split->y() + pnl_Split->h();
    int height = 0;
    if (!bar.text.empty()) {
        // The buttons at the right, the text wrapped into what is left.
        int right = pnl_Bar->x() + pnl_Bar->w() - kBarPadding;
        // Laid out from the right, the last button first. With right at 602 and a button 80 wide,
        // button 1 begins at 522 and button 0 ends at 516, a gap of 6 before it.
        for (std::size_t index = 2; index-- > 0;) {
            TLabelButton* button = btn_Bar[index];
            if (index >= bar.buttons.size()) {
                button->hide();
                continue;
            }
            const std::string label = browse::BarButtonLabel(bar.buttons[index]);
            const int width = TLabelButton::WidthFor(label);
            button->resize(right - width, top + kBarPadding, width, kButtonHeight);
            button->Text(label);
            button->show();
            right -= width + kGap;
        }
        const int textLeft = pnl_Bar->x() + 2 * kBarPadding;
        std::vector<std::string> lines =
            kom::ui::WrapLines(bar.text, std::max(right - textLeft, 40), kom::ui::MeasureAt(kTextSize));
        const int textHeight = static_cast<int>(lines.size()) * kom::ui::LineHeight(kTextSize);
        // The bar is at least one button high: one line of 16 gives 26 + 8 = 34 with the text 9
        // below the top, three lines give 48 + 8 = 56.
        height = std::max(kButtonHeight, textHeight) + 2 * kBarPadding;
        lbl_Bar->resize(textLeft, top + (height - textHeight) / 2, std::max(right - textLeft, 40), textHeight);
        lbl_Bar->Lines(std::move(lines));
        pnl_Bar->resize(pnl_Bar->x(), top, pnl_Bar->w(), height);
        pnl_Bar->show();
    } else {
        pnl_Bar->hide();
    }
    barShown_ = !bar.text.empty();
    // The list begins under the bar (a gap between them), or where the bar begins.
    const int listTop = barShown_ ? top + height + kGap / 2 : top;
    if (pnl_Split->y() != listTop) {
        pnl_Split->resize(pnl_Split->x(), listTop, pnl_Split->w(), bottom - listTop);
        // The window takes the new places as its base for later resizing; otherwise FLTK would lay
        // the pane out from its former place.
        init_sizes();
    }
    redraw();
}

void TfrmView::BarPressed(browse::BarButton button)
{
    switch (button) {
    case browse::BarButton::WriteBack: WriteBackEdits(); return;
    case browse::BarButton::Discard:
        // Discard changes only the edits' state, so the rows and the bar are refreshed here; the
        // other choices call methods that do their own refreshing.
        if (edits_)
            edits_->Discard();
        ShowModel();
        ShowBar();
        return;
    case browse::BarButton::Reopen: ReopenArchive(); return;
    case browse::BarButton::SaveElsewhere: SaveChangedElsewhere(); return;
    case browse::BarButton::Update: UpdateFromComparison(); return;
    case browse::BarButton::EndComparison: EndComparison(); return;
    }
}

// Takes note of an entry's file handed to another program. The folder is told to edits_ before the
// file, and the watch starts with the first file; later calls find it running.
void TfrmView::Opened(const std::string& name, const std::filesystem::path& file)
{
    if (!edits_)
        return;
    edits_->KeepIn(model_.PrivateFolder());
    edits_->Opened(name, file);
    WatchPrivateFolder();
}

void TfrmView::WatchPrivateFolder()
{
    // One watch serves the whole private folder, so a second call returns here; so does a call
    // made before there is a folder.
    if (saveWatch_ || model_.PrivateFolder().empty())
        return;
    try {
        saveWatch_ = std::make_unique<kom::FolderWatch>(model_.PrivateFolder());
    } catch (...) {
        // saveWatch_ stays empty after a failure, so the next file opened tries again.
        ShowFailure(std::current_exception());
        return;
    }
    Fl::add_fd(saveWatch_->Handle(), FL_READ, &TfrmView::SavesHeard, this);
}

// FLTK calls this when the watch's handle is readable. It only notes which files were touched and
// sets a timer; judging waits until JudgeDueSaves, as one save can raise several events.
void TfrmView::SavesHeard(int, void* data)
{
    auto* self = static_cast<TfrmView*>(data);
    if (!self->saveWatch_)
        return;
    const auto now = Clock::now();
    // A wait of zero takes the events already there without holding up the window.
    for (const std::filesystem::path& file : self->saveWatch_->Wait(std::chrono::milliseconds(0)))
        self->saves_.Note(file, now);
    // The old timer goes before a new one is set, so there is one at most, at the earliest due
    // time. A due time already past gives 0.0, not a negative delay.
    Fl::remove_timeout(&TfrmView::SavesDue, self);
    if (const auto next = self->saves_.NextDue())
        Fl::add_timeout(std::max(std::chrono::duration<double>(*next - now).count(), 0.0), &TfrmView::SavesDue, self);
}

void TfrmView::SavesDue(void* data)
{
    static_cast<TfrmView*>(data)->JudgeDueSaves();
}

void TfrmView::JudgeDueSaves()
{
    const auto now = Clock::now();
    bool changed = false;
    for (const std::filesystem::path& file : saves_.TakeDue(now))
        if (edits_ && model_.Archive())
            changed = edits_->Judge(file, *model_.Archive()) || changed;
    // Files noted but not yet due need a timer of their own, since the one that led here has
    // fired.
    if (const auto next = saves_.NextDue())
        Fl::add_timeout(std::max(std::chrono::duration<double>(*next - now).count(), 0.0), &TfrmView::SavesDue, this);
    if (changed) {
        ShowModel();
        ShowBar();
    }
}

// Writes the changed files into the archive as a job. afterWriteBack_, set by AfterPendingEdits,
// is what to do once all is written; each path that fails or is held up drops it, so that it can't
// run after some later write.
void TfrmView::WriteBackEdits()
{
    if (!edits_ || !model_.IsOpen())
        return;
    if (model_.JobRunning()) {
        afterWriteBack_ = nullptr;
        Say(browse::BusyText(browse::Waited::WriteBack));
        return;
    }
    const std::optional<browse::WriteBackJob> job = edits_->PlanWriteBack();
    if (!job || job->files.empty()) {
        // Changed outside (the bar says so now), or nothing to write.
        ShowModel();
        ShowBar();
        // A plan without files means nothing is left to write, so the waiting step can go on. No
        // plan at all means the archive can't be written now, and the step is dropped.
        if (job && afterWriteBack_)
            std::exchange(afterWriteBack_, nullptr)();
        afterWriteBack_ = nullptr;
        return;
    }
    auto written = std::make_shared<std::optional<kom::FileStamp>>();
    cancelled_ = false;
    editing_ = true;
    model_.RunJob([job = *job, written](const kom::OperationOptions& options) { *written = browse::RunWriteBack(job, options); },
                  [this, job = *job, written](const browse::JobEnd& end) {
                      editing_ = false;
                      if (end.error) {
                          afterWriteBack_ = nullptr;
                          EditFailed(end.error);
                          return;
                      }
                      try {
                          // edits_ is told of the write before the archive is read again, because
                          // the reading below is given the stamp that edits_ then holds.
                          edits_->WroteBack(job, *written);
                      } catch (...) {
                          afterWriteBack_ = nullptr;
                          ShowFailure(std::current_exception());
                      }
                      if (!*written) {
                          afterWriteBack_ = nullptr;
                          ShowModel();
                          ShowBar();
                          return;
                      }
                      std::vector<std::string> names;
                      for (const kom::AddedFile& file : job.files)
                          names.push_back(file.name);
                      ReadAgainAfterEdit(names, edits_->ReadAs());
                      // As in RunEdit, a touch heard during the write is judged only after the new
                      // table is in place.
                      if (std::exchange(touchedWhileEditing_, false))
                          ArchiveTouched();
                      // A file changed again while the job ran still counts here, and then the
                      // waiting step, such as closing, doesn't happen. exchange empties the member
                      // before the step is called.
                      if (afterWriteBack_ && edits_ && edits_->ChangedCount() == 0)
                          std::exchange(afterWriteBack_, nullptr)();
                      afterWriteBack_ = nullptr;
                  });
    ShowStatus();
}

void TfrmView::ReopenArchive()
{
    if (!edits_)
        return;
    if (model_.JobRunning()) {
        Say(browse::BusyText(browse::Waited::Reopen));
        return;
    }
    // A copy, taken before Open replaces what the model holds.
    const std::filesystem::path archive = model_.ArchivePath();
    // The same path as after an edit, so selection, filter and scroll position survive. edits_ is
    // given the new archive only if it did open.
    if (ShowArchiveAgain([&] { model_.Open(archive); }) && edits_)
        edits_->Reopened(*model_.Archive());
    ShowModel();
    ShowBar();
}

void TfrmView::SaveChangedElsewhere()
{
    if (!edits_ || edits_->ChangedCount() == 0)
        return;
    Fl_Native_File_Chooser chooser;
    chooser.type(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    static const std::string title = _("Save the modified files into a folder");
    chooser.title(title.c_str());
    // A cancelled or failed chooser, or an empty name, ends this with nothing saved and the edits
    // still pending.
    if (chooser.show() != 0 || chooser.filename() == nullptr || *chooser.filename() == '\0')
        return;
    const std::filesystem::path folder = kom::PathFromUtf8(chooser.filename());
    try {
        // The count in the message is of the files SaveChangedTo returns, not of those that were
        // waiting.
        const std::size_t saved = edits_->SaveChangedTo(folder).size();
        // TRANSLATORS: the status line, after the bar's offer to save the modified files elsewhere; {1} is the folder.
        Say(kom::Fill(kom::Plural("{0} modified file saved into {1}.", "{0} modified files saved into {1}.", saved),
                      {std::to_string(saved), kom::ui::ShownName(kom::Utf8FromPath(folder))}));
    } catch (...) {
        ShowFailure(std::current_exception());
    }
}

// Runs then at once if there is nothing to ask, after the write back, or after discarding; on
// Cancel, or if the write back fails, it isn't run.
void TfrmView::AfterPendingEdits(std::function<void()> then)
{
    const std::optional<browse::CloseQuestion> question = edits_ ? browse::QuestionOnClose(*edits_) : std::nullopt;
    if (!question) {
        then();
        return;
    }
    TBox box{title_, question->text, {}, 0, 0};
    // The box's buttons keep the order of the question's, so the number ShowBox returns finds the
    // answer in the same list. If Cancel is the third, cancelButton becomes 2.
    for (std::size_t at = 0; at < question->buttons.size(); ++at) {
        box.buttons.push_back(question->buttons[at].second);
        if (question->buttons[at].first == question->defaultAnswer)
            box.defaultButton = static_cast<int>(at);
        if (question->buttons[at].first == browse::CloseAnswer::Cancel)
            box.cancelButton = static_cast<int>(at);
    }
    const int chosen = ShowBox(box, this);
    grd_Entries->take_focus();
    switch (question->buttons[static_cast<std::size_t>(chosen)].first) {
    case browse::CloseAnswer::WriteBack:
        // Stored before the call, because WriteBackEdits may run it at once when there is nothing
        // to write, or drop it when a job is running.
        afterWriteBack_ = std::move(then);
        WriteBackEdits();
        return;
    case browse::CloseAnswer::Discard:
        edits_->Discard();
        then();
        return;
    case browse::CloseAnswer::Cancel: return;
    }
}

// Offers edits left behind for this archive and, on Yes, takes them into this window's private
// folder, where they go on as edits opened here.
void TfrmView::TakeLeftEdits()
{
    if (!edits_ || !model_.Archive())
        return;
    std::vector<browse::LeftEdits> left;
    try {
        left = browse::FindLeftEdits(model_.ArchivePath());
    } catch (const kom::Error&) {
        return;   // none to be found: nothing to offer
    }
    if (left.empty() || !Ask(browse::LeftEditsQuestion(left)))
        return;
    try {
        // The folder must exist and be known to edits_ before TakeOver is given both.
        const std::filesystem::path folder = model_.MakePrivateFolder();
        edits_->KeepIn(folder);
        browse::TakeOver(left, folder, *model_.Archive(), *edits_);
        WatchPrivateFolder();
    } catch (...) {
        ShowFailure(std::current_exception());
    }
    // Reached after a failure too, so that whatever was taken over until then is shown.
    ShowModel();
    ShowBar();
}

// --- The archive's own folder

void TfrmView::WatchArchive()
{
    // The handle is taken from FLTK while the watch still exists; once the watch is gone, FLTK
    // would go on polling a handle that no longer belongs to it.
    if (archiveWatch_)
        Fl::remove_fd(archiveWatch_->Handle());
    archiveWatch_.reset();
    // A touch noted for the archive watched before says nothing about this one.
    touchedWhileEditing_ = false;
    if (!model_.IsOpen())
        return;
    try {
        archiveWatch_ = std::make_unique<browse::ArchiveWatch>(model_.ArchivePath());
    } catch (const kom::Error&) {
        // Unwatched, the edits still refuse to write over another program's change.
        return;
    }
    Fl::add_fd(archiveWatch_->Handle(), FL_READ, &TfrmView::ArchiveHeard, this);
}

void TfrmView::ArchiveHeard(int, void* data)
{
    auto* self = static_cast<TfrmView*>(data);
    if (self->archiveWatch_ && self->archiveWatch_->Touched())
        self->ArchiveTouched();
}

void TfrmView::ArchiveTouched()
{
    // The window's own edit writes it: judged once the archive is read again.
    if (editing_) {
        // The job's end calls this method again if the flag is set, after editing_ is cleared and
        // the archive has been read.
        touchedWhileEditing_ = true;
        return;
    }
    // The rows and the bar are refreshed only when CheckArchive returns true; other touches change
    // nothing on the screen.
    if (edits_ && edits_->CheckArchive()) {
        ShowModel();
        ShowBar();
    }
}

// FLTK keeps a plain pointer to this window for both handles and the timer, so all three must be
// withdrawn before the window goes. Calling it with no watch running does no harm.
void TfrmView::StopWatches()
{
    if (archiveWatch_)
        Fl::remove_fd(archiveWatch_->Handle());
    archiveWatch_.reset();
    if (saveWatch_)
        Fl::remove_fd(saveWatch_->Handle());
    saveWatch_.reset();
    Fl::remove_timeout(&TfrmView::SavesDue, this);
}
