/*
 * Runs the archive window: it builds the widgets, turns clicks, keys, buttons and drops into calls
 * on the model, and shows what comes of them. Buttons, list keys and leftover shortcuts meet in
 * Perform. After a change, ShowModel refreshes the title, rows and empty text, and SelectionMoved
 * the status and preview. Background results wake the window through Fl::awake, where ModelArrived
 * and PreviewArrived take them up. Table rows past the model's count belong to a comparison and
 * have no entry, so the row callbacks test the number before asking the model.
 */
#include "view/fltk/TfrmView.h"

#include "browse/DropDecision.h"
#include "browse/CompareRows.h"
#include "browse/EditBar.h"
#include "format/EntryDecoder.h"
#include "platform/File.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "ui/DropText.h"
#include "ui/Messages.h"
#include "ui/TextFit.h"
#include "ui/fltk/TDropTarget.h"
#include "ui/fltk/TMessageBox.h"
#include "ui/fltk/TTextBlock.h"
#include "ui/fltk/TextDrawing.h"
#include "view/Launch.h"
#include "view/fltk/TEntryTable.h"
#include "view/fltk/TLabelButton.h"
#include "view/fltk/TPreviewPane.h"
#include "view/fltk/XdndFiles.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Tile.H>
#include <FL/fl_draw.H>

// Xlib's None (0L), which FLTK's headers bring in, is a word of the model's.
#undef None

#include <algorithm>
#include <cstring>
#include <utility>

namespace browse = kom::browse;
using browse::Action;
using browse::Column;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 600;
constexpr int kGap = 6;
constexpr int kButtonHeight = 26;
constexpr Fl_Fontsize kTextSize = 13;
constexpr int kStatusHeight = 22;
// What an empty window says, over the list.
constexpr Fl_Fontsize kEmptyTextSize = 15;
// The list's share of the width beside the preview pane, at first.
constexpr int kListWidth = 600;

// The model's column of a column of the list other than the marks'.
Column ColumnAt(int column)
{
    // The marks take table column 0, so table column 1 is the model's column 0. The marks' column
    // has no counterpart and must be handled before calling this.
    return static_cast<Column>(column - 1);
}

browse::Modifiers EventModifiers()
{
    const int state = Fl::event_state();
    return {(state & FL_SHIFT) != 0, (state & FL_CTRL) != 0, (state & FL_ALT) != 0};
}

browse::Key EventKey()
{
    // FLTK reports a letter key in lower case whether or not Shift is held, so one case a letter
    // is enough; Shift, Ctrl and Alt come from EventModifiers.
    switch (Fl::event_key()) {
    case FL_Up: return browse::Key::Up;
    case FL_Down: return browse::Key::Down;
    case FL_Page_Up: return browse::Key::PageUp;
    case FL_Page_Down: return browse::Key::PageDown;
    case FL_Home: return browse::Key::Home;
    case FL_End: return browse::Key::End;
    case FL_Enter:
    case FL_KP_Enter: return browse::Key::Enter;
    case FL_Escape: return browse::Key::Escape;
    case FL_Delete: return browse::Key::Delete;
    case FL_F + 2: return browse::Key::F2;
    case FL_F + 4: return browse::Key::F4;
    case FL_F + 5: return browse::Key::F5;
    case 'a': return browse::Key::A;
    case 'c': return browse::Key::C;
    case 'd': return browse::Key::D;
    case 'e': return browse::Key::E;
    case 'f': return browse::Key::F;
    case 's': return browse::Key::S;
    case 'w': return browse::Key::W;
    default: return browse::Key::Other;
    }
}

// Decodes at most the preview's cap of an entry; stops when told.
class CappedSink final : public kom::ByteSink {
public:
    // Thrown to get out of the decoder midway. Neither derives from std::exception, so the handler
    // for real decoding failures does not catch them.
    struct Full {};
    struct Stopped {};
    CappedSink(std::vector<std::uint8_t>& bytes, const std::atomic<bool>& stop) : bytes_(bytes), stop_(stop) {}
    void Write(const void* data, std::size_t size) override
    {
        if (stop_.load())
            throw Stopped{};
        // The vector never grows past the cap, so this cannot wrap below zero, given that it
        // starts empty.
        const std::size_t room = kom::kPreviewByteCap - bytes_.size();
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), first, first + std::min(room, size));
        // With room for 100 bytes, a write of 250 stores 100 and throws, while a write of exactly
        // 100 stores all and returns. An entry that just fills the cap thus counts as whole.
        if (size > room)
            throw Full{};
    }

private:
    std::vector<std::uint8_t>& bytes_;
    const std::atomic<bool>& stop_;
};

} // namespace

// The filter field: Enter opens the first row shown, Escape clears it (or
// stops work), Down goes to the list; every edit filters at once.
class TFilterInput final : public Fl_Input {
public:
    TFilterInput(int x, int y, int w, int h, std::function<void()> enter, std::function<void()> escape,
                 std::function<void()> down)
        : Fl_Input(x, y, w, h), enter_(std::move(enter)), escape_(std::move(escape)), down_(std::move(down))
    {
    }
    int handle(int event) override
    {
        // A key handled here returns 1 and does not reach Fl_Input, so Enter, Escape and Down have
        // no editing effect. The three callbacks are called without a test and must be set.
        if (event == FL_KEYBOARD) {
            switch (Fl::event_key()) {
            case FL_Enter:
            case FL_KP_Enter: enter_(); return 1;
            case FL_Escape: escape_(); return 1;
            case FL_Down: down_(); return 1;
            default: break;
            }
        }
        return Fl_Input::handle(event);
    }

private:
    std::function<void()> enter_, escape_, down_;
};

// Fl::awake queues a static function for the window's thread and gives 0 when it has been queued.
// The comparison hands that to the model and to preview_ as true, and LatestJob tries again on
// false.
TfrmView::TfrmView()
    : Fl_Double_Window(kWidth, kHeight),
      model_([this] { return Fl::awake(&TfrmView::ModelArrived, this) == 0; }),
      preview_([this] { return Fl::awake(&TfrmView::PreviewArrived, this) == 0; })
{
    size_range(560, 360);
    xclass("komview");
    labelfont(FL_HELVETICA);
    callback(&TfrmView::CloseRequested, this);

    // The buttons, each with its key.
    int x = kGap;
    // Makes the next button of the row: x is captured by reference and moves on by the button's
    // width and a gap, so the order of the calls below is the order on screen.
    const auto button = [&](Action action) {
        buttonLabels_.push_back(browse::ActionLabel(action) + " (" + browse::ActionKeyText(action) + ")");
        const int width = TLabelButton::WidthFor(buttonLabels_.back());
        auto* b = new TLabelButton(x, kGap, width, kButtonHeight, buttonLabels_.back());
        // Without keyboard focus on a click, the list or the filter keeps it and the keys go on
        // working there.
        b->clear_visible_focus();
        // FLTK's callback takes a plain function and one pointer, so window and action travel as a
        // pair. Each pair has its own allocation, so its address holds while the vector grows.
        buttonActions_.push_back(std::make_unique<std::pair<TfrmView*, Action>>(this, action));
        b->callback([](Fl_Widget*, void* data) {
            auto* pair = static_cast<std::pair<TfrmView*, Action>*>(data);
            pair->first->Perform(pair->second);
        }, buttonActions_.back().get());
        x += width + kGap;
        return b;
    };
    btn_Open = button(Action::Open);
    btn_Extract = button(Action::Extract);
    btn_CopyNames = button(Action::CopyNames);
    btn_SelectAll = button(Action::SelectAll);
    btn_Check = button(Action::CheckAgain);
    btn_Cancel = button(Action::CancelOrClear);
    btn_Delete = button(Action::Delete);
    btn_Rename = button(Action::Rename);
    btn_Compare = button(Action::Compare);

    // The filter field and its choice.
    const int filterTop = kGap * 2 + kButtonHeight;
    static const std::string filterLabel = browse::ActionLabel(Action::FocusFilter) + " (" +
                                           browse::ActionKeyText(Action::FocusFilter) + ")";
    // The 8 pixels separate the label from the field that starts where the label ends.
    const int labelWidth = kom::ui::TextWidthOf(filterLabel, kTextSize) + 8;
    lbl_Filter = new TTextBlock(kGap, filterTop + 4, labelWidth, kButtonHeight, kTextSize);
    lbl_Filter->Lines({filterLabel});
    edt_Filter = new TFilterInput(
        kGap + labelWidth, filterTop, 320, kButtonHeight,
        [this] {
            // Enter in the filter opens the first row shown.
            if (model_.RowCount() == 0)
                return;
            // A plain click on row 0 makes it the selection and the focus, which is what Open acts
            // on.
            model_.Click(0, {});
            grd_Entries->ShowRow(0);
            SelectionMoved();
            Perform(Action::Open);
        },
        [this] { Perform(Action::CancelOrClear); },
        [this] { grd_Entries->take_focus(); });
    edt_Filter->textsize(kTextSize);
    edt_Filter->textfont(TPreviewPane::TypingFont());
    // Calls back on every edit instead of when the field is left, which is what makes the filter
    // follow the typing.
    edt_Filter->when(FL_WHEN_CHANGED);
    edt_Filter->callback([](Fl_Widget*, void* data) { static_cast<TfrmView*>(data)->FilterEdited(); }, this);
    cmb_Show = new Fl_Choice(kGap * 2 + labelWidth + 320, filterTop, 160, kButtonHeight);
    cmb_Show->textsize(kTextSize);
    // The third choice, the differing rows, while a comparison is shown.
    for (const browse::Show show : {browse::Show::All, browse::Show::DamagedOnly}) {
        // Set after adding: add() would read '/' and '&' in the label.
        const int item = cmb_Show->add("x");
        cmb_Show->replace(item, browse::ShowLabel(show).c_str());
    }
    cmb_Show->value(0);
    cmb_Show->callback([](Fl_Widget* widget, void* data) {
        auto* self = static_cast<TfrmView*>(data);
        const int chosen = static_cast<Fl_Choice*>(widget)->value();
        // The item's position stands for the choice: 0 all, 1 damaged, 2 differing. Items must
        // keep that order, as OpenArchive also sets the value by position.
        self->model_.SetShow(chosen == 1   ? browse::Show::DamagedOnly
                             : chosen == 2 ? browse::Show::DifferingOnly
                                           : browse::Show::All);
        self->ShowModel();
        self->SelectionMoved();
    }, this);

    // The list and the preview, side by side; the line between them moves.
    const int top = filterTop + kButtonHeight + kGap;
    // The filter row starts at 12 + 26 = 38 and the list at 38 + 26 + 6 = 70, which leaves 600 -
    // 70 - 22 - 6 = 502 for its height.
    const int height = kHeight - top - kStatusHeight - kGap;
    pnl_Split = new Fl_Tile(0, top, kWidth, height);
    std::vector<TEntryTable::Column> columns;
    // The column stays in place at width 0 when there is no comparison, so the other columns keep
    // their numbers and ColumnAt holds in both states.
    columns.push_back({0, false});   // a comparison's marks: shown while there is one
    for (std::size_t c = 0; c < browse::kColumnCount; ++c) {
        const Column column = static_cast<Column>(c);
        const int width = column == Column::Name    ? 170
                          : column == Column::Time  ? 126
                          : column == Column::Check ? 110
                          : column == Column::Ratio ? 54
                                                    : 62;
        columns.push_back({width, browse::IsNumberColumn(column)});
    }
    grd_Entries = new TEntryTable(kGap, top, kListWidth - kGap, height, std::move(columns));
    pnl_Preview = new TPreviewPane(kListWidth, top, kWidth - kListWidth - kGap, height);
    // Fl_Tile lets a border move only within its resizable. This hidden box spans x from 206 to
    // 206 + 548 = 754, so neither the list nor the preview can be dragged away entirely.
    auto* limits = new Fl_Box(kGap + 200, top, kWidth - 2 * kGap - 400, height);
    limits->hide();
    pnl_Split->resizable(limits);
    pnl_Split->end();
    MakeBar();

    lbl_Empty = new TTextBlock(kGap + 20, top + 40, kListWidth - 60, height - 60, kEmptyTextSize);
    lbl_Status = new TTextBlock(kGap, kHeight - kStatusHeight, kWidth - 2 * kGap, kStatusHeight, kTextSize);

    MakeRenameCell();

    // Last, so it lies over everything and every drop on the window counts.
    dropTarget_ = new TDropTarget(
        0, 0, kWidth, kHeight, [this] { return AcceptsDrop(); },
        [this](std::string text) { DropArrived(std::move(text)); });
    end();
    // Extra window size goes to the split; the button row and the filter row keep their height.
    resizable(pnl_Split);


    // The list's texts and what it is told.
    grd_Entries->cellText = [this](int row, int column) {
        const auto at = static_cast<std::size_t>(row);
        if (column == kMarkColumn)
            return comparison_ ? browse::MarkCell(model_, *comparison_, at) : std::string();
        // Rows past the model's are the comparison's own: with 10 model rows, table row 12 is its
        // added row 2. Without a comparison such a row draws empty.
        if (at >= model_.RowCount())
            return comparison_ ? browse::AddedRowCell(*comparison_, at - model_.RowCount(), ColumnAt(column))
                               : std::string();
        // edits_ may be null here, when no archive is open, so the pointer is handed on as it is.
        return browse::CellWithEdits(model_, edits_.get(), at, ColumnAt(column));
    };
    grd_Entries->headerText = [this](int column) {
        if (column == kMarkColumn)
            return browse::MarkColumnTitle();
        std::string title = browse::ColumnTitle(ColumnAt(column));
        if (model_.SortColumn() == ColumnAt(column))
            title += model_.SortReversed() ? " \u25BC" : " \u25B2";
        return title;
    };
    grd_Entries->rowSelected = [this](int row) {
        // A row that exists only in the comparison can't be selected, and the count is tested
        // first because the model has no such row.
        return static_cast<std::size_t>(row) < model_.RowCount() && model_.IsSelected(static_cast<std::size_t>(row));
    };
    grd_Entries->rowMarked = [this](int row) {
        // Sorting and filtering change which entry a row shows, so the row is turned into its
        // entry before the verdict is looked up.
        return static_cast<std::size_t>(row) < model_.RowCount() &&
               browse::IsDamage(model_.VerdictOf(model_.EntryOfRow(static_cast<std::size_t>(row))));
    };
    grd_Entries->focusRow = [this]() -> std::optional<int> {
        const auto focus = model_.FocusRow();
        return focus ? std::optional<int>(static_cast<int>(*focus)) : std::nullopt;
    };
    grd_Entries->headerClicked = [this](int column) {
        if (column == kMarkColumn)
            return;
        model_.ClickHeader(ColumnAt(column));
        ShowModel();
        // The new order may have moved the focused entry far off, so the list scrolls to where it
        // is now.
        if (const auto focus = model_.FocusRow())
            grd_Entries->ShowRow(static_cast<int>(*focus));
    };
    grd_Entries->rowClicked = [this](int row, TEntryTable::Click click) {
        if (static_cast<std::size_t>(row) >= model_.RowCount())
            return;   // a row of the comparison only: a name the archive lacks
        browse::Modifiers modifiers;
        modifiers.ctrl = click == TEntryTable::Click::Ctrl;
        modifiers.shift = click == TEntryTable::Click::Shift;
        // The note of the last action goes, so the status line speaks of the new selection again,
        // and a rename in progress ends before the selection changes under it.
        note_.clear();
        EndRename();
        model_.Click(static_cast<std::size_t>(row), modifiers);
        grd_Entries->redraw();
        SelectionMoved();
    };
    grd_Entries->openRequested = [this] { Perform(Action::Open); };
    grd_Entries->dragRequested = [this] { DragSelection(); };
    grd_Entries->keyPressed = [this] { return ListKey(); };

    FormCreate();
}

TfrmView::~TfrmView()
{
    StopWatches();
    // A drop still waiting for its timeout would otherwise call HandleDrop with a window that is
    // gone.
    Fl::remove_timeout(&TfrmView::HandleDrop, this);
}

void TfrmView::FormCreate()
{
    ShowModel();
    grd_Entries->take_focus();
}

void TfrmView::OpenArchive(const std::filesystem::path& archive)
{
    // What refers to the old archive's entries is ended before the model changes. previewed_ holds
    // an entry number: left set, it could equal a number in the new archive and StartPreview would
    // skip that entry.
    preview_.Cancel();
    previewed_.reset();
    pnl_Preview->ShowLines({});
    EndRename();
    EndComparison();
    note_.clear();
    model_.Open(archive);
    // Without an open archive edits_ is null, which the code using it tests for.
    edits_ = model_.IsOpen() ? std::make_unique<browse::PendingEdits>(archive, model_.ReadAs()) : nullptr;
    if (edits_ && !model_.PrivateFolder().empty())
        edits_->KeepIn(model_.PrivateFolder());
    WatchArchive();
    ShowBar();
    // The fields are set from the model, which decides what filter and choice hold after opening.
    // Setting a value in code does not run the field's callback, so the refresh follows below.
    edt_Filter->value(model_.FilterText().c_str());
    cmb_Show->value(model_.ShowChoice() == browse::Show::DamagedOnly ? 1 : 0);
    ShowModel();
    grd_Entries->row_position(0);
    grd_Entries->take_focus();
    // Comes after ShowModel, so that the preview starts from rows already in place.
    SelectionMoved();
    TakeLeftEdits();
}

void TfrmView::ShowModel()
{
    // FLTK keeps the pointer given to label() and makes no copy, so the title has to live in a
    // member.
    title_ = browse::TitleWithEdits(model_, edits_.get());
    label(title_.c_str());
    grd_Entries->RowCount(static_cast<int>(TableRows()));
    grd_Entries->redraw();
    if (model_.IsOpen()) {
        lbl_Empty->Lines({});
        lbl_Empty->hide();
    } else {
        // Its lines, each wrapped to the list's width.
        std::vector<std::string> lines;
        const std::string text = model_.EmptyText();
        // Cuts the text at line breaks. For "ab\ncd" the rounds take 0 to 2 and 3 to 5, then start
        // is 6 and the loop ends. The min turns a search that finds nothing into the end of the
        // text; an empty text still gets one round.
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            for (std::string& part :
                 kom::ui::WrapLines(text.substr(start, end - start), lbl_Empty->w(), kom::ui::MeasureAt(kEmptyTextSize)))
                lines.push_back(std::move(part));
            start = end + 1;
        }
        lbl_Empty->Lines(std::move(lines));
        lbl_Empty->show();
    }
    ShowStatus();
}

void TfrmView::ShowStatus()
{
    // A note outranks the model's status text until it is cleared. Text put into lbl_Status
    // directly lasts only until the next call here, so such callers set it after ShowStatus.
    lbl_Status->Lines({note_.empty() ? model_.StatusText() : note_});
    // The buttons of what waits for the running job are greyed until it has
    // ended: its last step (a folder synced) may come well after its files
    // are there.
    const bool free = !model_.JobRunning();
    for (Fl_Button* button : {btn_Open, btn_Extract, btn_Delete, btn_Rename, btn_Compare}) {
        if (free)
            button->activate();
        else
            button->deactivate();
    }
}

bool TfrmView::ListKey()
{
    // Actions are looked up before typing, so a key that stands for an action does not also land
    // in the filter. True tells the table to leave the key alone.
    const browse::Modifiers modifiers = EventModifiers();
    const Action action = browse::ActionFor(EventKey(), modifiers);
    if (action != Action::None) {
        Perform(action, modifiers);
        return true;
    }
    // A letter typed into the list starts the filter with it.
    const char* text = Fl::event_text();
    // Control characters and Delete are kept out. The byte is compared as unsigned because the
    // first byte of a UTF-8 character beyond ASCII is above 0x7F and would be negative as a signed
    // char.
    if (!modifiers.ctrl && !modifiers.alt && Fl::event_length() > 0 && static_cast<unsigned char>(text[0]) >= 0x20 &&
        text[0] != 0x7F) {
        edt_Filter->take_focus();
        // The cursor goes to the end with nothing marked, so the typed character is appended to an
        // existing filter and does not replace it.
        edt_Filter->position(edt_Filter->size());
        edt_Filter->insert(text, Fl::event_length());
        FilterEdited();
        return true;
    }
    return false;
}

int TfrmView::handle(int event)
{
    // Keys that the focused widget left: the same actions as in the list.
    if (event == FL_SHORTCUT) {
        const browse::Modifiers modifiers = EventModifiers();
        const Action action = browse::ActionFor(EventKey(), modifiers);
        // Moves and Open are left out, so a key for them that another widget did not want neither
        // moves nor opens anything in the list.
        if (action != Action::None && !browse::IsMove(action) && action != Action::Open) {
            Perform(action, modifiers);
            return 1;
        }
    }
    return Fl_Double_Window::handle(event);
}

void TfrmView::Perform(Action action, browse::Modifiers modifiers)
{
    // Each action starts with a clean status line and without a rename field; an action that wants
    // a note has to set it after this.
    note_.clear();
    EndRename();
    if (browse::IsMove(action)) {
        // Moves are dealt with ahead of the switch because they share one path: the model moves
        // the focus, and the list scrolls after it and redraws. The page size is read now, as it
        // follows the window's height.
        model_.Move(action, modifiers, static_cast<std::size_t>(grd_Entries->PageRows()));
        if (const auto focus = model_.FocusRow())
            grd_Entries->ShowRow(static_cast<int>(*focus));
        grd_Entries->redraw();
        SelectionMoved();
        return;
    }
    switch (action) {
    case Action::Open: OpenFocused(); return;
    case Action::Extract: ExtractChosen(); return;
    case Action::FocusFilter:
        edt_Filter->take_focus();
        // The cursor at the end and the mark at 0 select the whole filter, so typing replaces it.
        edt_Filter->position(edt_Filter->size(), 0);
        return;
    case Action::SelectAll:
        model_.SelectAll();
        grd_Entries->redraw();
        SelectionMoved();
        return;
    case Action::CopyNames: CopyNames(); return;
    case Action::CheckAgain:
        model_.StartCheck();
        ShowModel();
        return;
    case Action::CancelOrClear:
        // Running work goes first: one press cancels it and leaves the filter as it is, and a
        // later press with nothing running clears the filter.
        if (model_.WorkRunning()) {
            // Set only when a job is running, not for other work, because ShowFailure uses it to
            // keep quiet about the end of a job the user stopped.
            cancelled_ = model_.JobRunning();
            model_.CancelWork();
        } else if (!model_.FilterText().empty()) {
            edt_Filter->value("");
            // Setting the field's value in code runs no callback, so the filter is applied by
            // hand.
            FilterEdited();
            grd_Entries->take_focus();
        }
        ShowStatus();
        return;
    // hide() is passed along as the step to take and is not called here, so AfterPendingEdits
    // decides when it runs.
    case Action::Close: AfterPendingEdits([this] { hide(); }); return;
    case Action::Delete: DeleteChosen(); return;
    case Action::Rename: StartRename(); return;
    case Action::WriteBack:
        // The saves in programs first; with none, a comparison's write back.
        if (comparison_ && (!edits_ || edits_->ChangedCount() == 0))
            UpdateFromComparison();
        else
            WriteBackEdits();
        return;
    case Action::Compare: CompareWith(); return;
    default: return;
    }
}

void TfrmView::FilterEdited()
{
    // The model filters first, since ShowModel and SelectionMoved read the row count and focus
    // that result.
    model_.SetFilter(edt_Filter->value());
    ShowModel();
    SelectionMoved();
}

void TfrmView::SelectionMoved()
{
    ShowStatus();
    StartPreview();
}

void TfrmView::StartPreview()
{
    const auto focus = model_.FocusRow();
    // A focused row that is not selected, as after a Ctrl click that deselects it, counts as
    // nothing to preview.
    if (!focus || !model_.IsSelected(*focus) || model_.Index() == nullptr) {
        preview_.Cancel();
        previewed_.reset();
        pnl_Preview->ShowLines({});
        return;
    }
    const std::size_t entry = model_.EntryOfRow(*focus);
    // Many refreshes come by without a change of entry; stopping here keeps a running or shown
    // preview. A caller that wants it built again resets previewed_ first.
    if (previewed_ == entry)
        return;
    previewed_ = entry;
    const browse::Verdict verdict = model_.VerdictOf(entry);
    // A known verdict is shown at once without decoding, and the job for the entry before is
    // cancelled so it can't overwrite this.
    if (browse::IsDamage(verdict)) {
        preview_.Cancel();
        const std::string reason = model_.ReasonOf(entry);
        pnl_Preview->Show(kom::MakeDamagedPreview(reason.empty() ? browse::VerdictText(verdict) : reason));
        return;
    }
    // The job runs on another thread while the model may change, so it captures its own path, name
    // and span and does not touch the window or the model.
    const kom::IndexedEntry& indexed = model_.Index()->entries[entry];
    pnl_Preview->ShowLines({_("Reading the entry…")});
    preview_.Submit([archive = model_.ArchivePath(), name = std::string(indexed.name), span = indexed.Span(),
                     wouldRun = !model_.OpenPlan(*focus).open](const std::atomic<bool>& stop) {
        std::vector<std::uint8_t> bytes;
        kom::PreviewInput input;
        input.name = name;
        input.wouldRun = wouldRun;
        input.stop = &stop;
        try {
            const kom::File file = kom::File::OpenRead(archive);
            CappedSink sink(bytes, stop);
            try {
                // Decoding ends in one of four ways: whole, with the real size; Full, as a
                // truncated preview of what was stored; Stopped, as a result marked to be dropped;
                // or with an error, whose text becomes a damaged preview.
                const kom::DecodedEntry decoded = kom::DecodeEntry(file, span, sink);
                input.entrySize = decoded.decodedSize;
            } catch (const CappedSink::Full&) {
                input.truncated = true;
                // The decoder did not reach the end, so the size comes from the entry's hint: a
                // hint of 5000 gives 5000, and 0 or a negative one gives 0.
                input.entrySize = span.sizeHint > 0 ? static_cast<std::uint64_t>(span.sizeHint) : 0;
            }
        } catch (const CappedSink::Stopped&) {
            kom::Preview stopped;
            stopped.stopped = true;
            return stopped;
        } catch (const std::exception& error) {
            return kom::MakeDamagedPreview(error.what());
        }
        input.bytes = bytes;
        return kom::MakePreview(input);
    });
}

void TfrmView::PreviewArrived(void* data)
{
    auto* self = static_cast<TfrmView*>(data);
    // Take gives nothing when a newer job or a cancel has discarded the result since the wake was
    // queued, and then the pane stays as it is.
    if (auto preview = self->preview_.Take(); preview && !preview->stopped)
        self->pnl_Preview->Show(std::move(*preview));
}

void TfrmView::ModelArrived(void* data)
{
    auto* self = static_cast<TfrmView*>(data);
    if (self->model_.Arrived()) {
        self->grd_Entries->redraw();
        self->ShowStatus();
        // A verdict that arrived may say the entry shown is damaged.
        if (self->previewed_ && browse::IsDamage(self->model_.VerdictOf(*self->previewed_))) {
            // Without the reset StartPreview would see the same entry and return before looking at
            // the new verdict.
            self->previewed_.reset();
            self->StartPreview();
        }
    }
}

void TfrmView::OpenFocused()
{
    const auto focus = model_.FocusRow();
    if (!focus)
        return;
    // A second job is refused with a message, not queued, since the files would have to wait for
    // the one running.
    if (model_.JobRunning()) {
        Say(browse::BusyText(browse::Waited::Open));
        return;
    }
    const browse::OpenDecision plan = model_.OpenPlan(*focus);
    if (!plan.open) {
        // Not handed to the system: the preview shows it, with why.
        previewed_.reset();
        StartPreview();
        // Written after StartPreview and straight to the label, so the reason lasts until the next
        // status refresh.
        lbl_Status->Lines({plan.whyNot});
        return;
    }
    const std::size_t entry = model_.EntryOfRow(*focus);
    // Copied out of the index, because the callback below needs the name after this method has
    // returned.
    std::string name(model_.Index()->entries[entry].name);
    // Saved in its program and not written back: that file is opened again,
    // never taken out over.
    if (const auto changed = edits_ ? edits_->ChangedFile(name) : std::nullopt) {
        try {
            kom::view::OpenWithDesktop(*changed);
        } catch (...) {
            ShowFailure(std::current_exception());
        }
        return;
    }
    // Cleared before a new job, so that an earlier cancel does not silence this job's failure.
    cancelled_ = false;
    model_.TakeOut({entry}, [this, name = std::move(name)](const browse::JobEnd& end,
                                                           const std::vector<std::filesystem::path>& files) {
        if (end.error) {
            ShowFailure(end.error);
            return;
        }
        try {
            for (const auto& file : files) {
                Opened(name, file);
                kom::view::OpenWithDesktop(file);
            }
        } catch (...) {
            ShowFailure(std::current_exception());
        }
    });
    // The job has been handed over by now, so this greys the buttons that must wait for it.
    ShowStatus();
}

void TfrmView::DragSelection()
{
    std::vector<std::size_t> entries = model_.SelectedEntries();
    if (entries.empty())
        return;
    if (model_.JobRunning()) {
        Say(browse::BusyText(browse::Waited::Drag));
        return;
    }
    // Files saved in their programs and not written back go as they are;
    // only the others are taken out.
    std::vector<std::filesystem::path> changed;
    if (edits_)
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](std::size_t entry) {
                                         // The test also collects: an entry with a changed file
                                         // leaves entries and its path joins changed, so each
                                         // selected entry ends up in just one of the two.
                                         const auto file = edits_->ChangedFile(model_.Index()->entries[entry].name);
                                         if (file)
                                             changed.push_back(*file);
                                         return file.has_value();
                                     }),
                      entries.end());
    struct Taken {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::filesystem::path> files;
    };
    // Shared with the callback below, which may run after this method has returned when the button
    // went up early; locals captured by reference would be gone.
    auto taken = std::make_shared<Taken>();
    taken->files = changed;
    if (entries.empty()) {
        // While this is true AcceptsDrop refuses, so the files can't be dropped back on the window
        // they come from. Fl::pushed() is null once the button is up, and then no drag starts.
        dragging_ = true;
        if (Fl::pushed() != nullptr)
            kom::view::DragFilesOut(taken->files);
        dragging_ = false;
        return;
    }
    cancelled_ = false;
    // The files are in the private folder before the drag starts: a target
    // may ask for them while the pointer moves over it.
    model_.TakeOut(entries, [taken](const browse::JobEnd& end, const std::vector<std::filesystem::path>& files) {
        taken->done = true;
        taken->error = end.error;
        taken->files.insert(taken->files.end(), files.begin(), files.end());
    });
    ShowStatus();
    dragging_ = true;
    // The event loop has to run here, as the job's end reaches the window through it. The wait
    // ends when the files are there, the button is released or the window is hidden; the 0.1
    // seconds bound how long a pass waits for events.
    while (!taken->done && Fl::pushed() != nullptr && shown())
        Fl::wait(0.1);
    if (!taken->done) {
        cancelled_ = true;     // the button went up before the files were there
        model_.CancelWork();
    }
    else if (!taken->error && !taken->files.empty() && Fl::pushed() != nullptr)
        kom::view::DragFilesOut(taken->files);
    dragging_ = false;
    // Refreshed before a failure box opens, so the status behind the box is up to date.
    ShowStatus();
    if (taken->error)
        ShowFailure(taken->error);
}

void TfrmView::ExtractChosen()
{
    if (!model_.IsOpen())
        return;
    if (model_.JobRunning()) {
        Say(browse::BusyText(browse::Waited::Extract));
        return;
    }
    Fl_Native_File_Chooser chooser;
    chooser.type(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    static const std::string title = _("Extract into a folder");
    chooser.title(title.c_str());
    // show() gives 0 only when a folder was picked; a cancelled or failed chooser ends the action
    // without a message.
    if (chooser.show() != 0 || chooser.filename() == nullptr || *chooser.filename() == '\0')
        return;
    RunExtraction(model_.ExtractionPlan(kom::PathFromUtf8(chooser.filename())), false);
}

void TfrmView::RunExtraction(kom::ExtractRequest request, bool asked)
{
    // First without replacing a file that differs; asked, then over them.
    request.keepExisting = !asked;
    cancelled_ = false;
    // Written by the job and read by the callback at its end, after this method has returned, so
    // both hold a share of it.
    auto result = std::make_shared<kom::ExtractResult>();
    model_.RunJob([request, result](const kom::OperationOptions& options) { *result = kom::ExtractKom(request, options); },
                  [this, request, result, asked](const browse::JobEnd& end) {
                      if (end.error) {
                          ShowFailure(end.error);
                          return;
                      }
                      const std::string folderName = kom::Utf8FromPath(request.outputFolder.filename());
                      // Files kept in the first pass lead to the question. Yes, the box's answer
                      // 0, runs the whole request again with asked set, and that pass can't ask
                      // again, so there are at most two.
                      if (!asked && !result->kept.empty()) {
                          const bool overwrite =
                              ShowBox({kom::ui::kOverwriteCaption, kom::ui::OverwriteText(result->kept, folderName),
                                       {kom::ui::kOverwriteWord, kom::ui::kCancelWord}, 1, 1},
                                      this) == 0;
                          if (overwrite) {
                              RunExtraction(request, true);
                              return;
                          }
                      }
                      // Reached after the second pass, when nothing was kept, or when overwriting
                      // was declined; the last case counts what the first pass wrote.
                      const kom::ui::Outcome outcome{kom::ui::OperationKind::Unpack, result->written,
                                                     result->damaged.size(), 0};
                      // ShowStatus writes the label too, so the outcome is put in after it.
                      ShowStatus();
                      lbl_Status->Lines({kom::ui::OutcomeLead(outcome) + kom::ui::ShownName(folderName)});
                  });
    ShowStatus();
}

void TfrmView::CopyNames()
{
    const std::string names = model_.NamesToCopy();
    // The 1 picks the clipboard and not the X11 selection; with no names the clipboard keeps what
    // it had.
    if (!names.empty())
        Fl::copy(names.data(), static_cast<int>(names.size()), 1);
}

void TfrmView::ShowFailure(const std::exception_ptr& error)
{
    // Work the user stopped (Escape, the cancel button) ends without a box:
    // the status line says it stopped.
    if (std::exchange(cancelled_, false)) {
        // The exchange above has cleared the flag, so one cancel silences one failure and the next
        // is shown again.
        ShowStatus();
        return;
    }
    ShowBox({title_, kom::ui::ErrorText(error), {kom::ui::kOkWord}, 0, 0}, this);
    ShowStatus();
}

bool TfrmView::AcceptsDrop() const
{
    // Our own drag, or a box waiting for its answer: no drop.
    return !dragging_ && Fl::modal() == nullptr;
}

void TfrmView::DropArrived(std::string text)
{
    // The work is put off to a timeout of 0 and so starts from the event loop once the drop's own
    // handling has returned. Removing an earlier timeout first means that a second drop before
    // then replaces the text and is handled once.
    pendingDrop_ = std::move(text);
    Fl::remove_timeout(&TfrmView::HandleDrop, this);
    Fl::add_timeout(0.0, &TfrmView::HandleDrop, this);
}

void TfrmView::HandleDrop(void* data)
{
    auto* self = static_cast<TfrmView*>(data);
    // The exchange empties pendingDrop_, so its text can't be handled a second time.
    auto paths = kom::ui::PathsFromDropText(std::exchange(self->pendingDrop_, std::string()));
    const browse::DropDecision decision = browse::DecideDrop(paths, self->model_.IsOpen());
    switch (decision.action) {
    case browse::DropAction::OpenArchive:
        // Opening replaces the model's archive and edits_, so it goes through AfterPendingEdits as
        // closing does. The path is captured by value, because decision ends with this call.
        self->AfterPendingEdits([self, archive = decision.archive] { self->OpenArchive(archive); });
        return;
    case browse::DropAction::AddFiles: self->DropFiles(std::move(paths)); return;
    case browse::DropAction::Nothing: return;
    }
}

void TfrmView::CloseRequested(Fl_Widget*, void* data)
{
    auto* self = static_cast<TfrmView*>(data);
    // Escape cancels work or clears the filter; it never closes the window.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    // Takes the same way out as Action::Close, so the window's close button and the key treat
    // pending edits alike.
    self->AfterPendingEdits([self] { self->hide(); });
}
