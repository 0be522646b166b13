/*
 * Keeps the state behind the archive window: the model's rows, the preview shown, the status
 * message and the edits made in other programs. Slow work goes to jobs, whose results come back
 * through the wake-up given to the constructor; Arrived and PreviewArrived then collect them.
 * ArchiveOpened sets up the pending edits and the watch on the archive, and methods that use them
 * accept their absence. Tick has to be called regularly, as it is what looks at the watches.
 * Failures mostly end up as text in said_, which StatusText prefers to the model's own.
 */
#include "view/win32/TViewState.h"

#include "browse/Columns.h"
#include "browse/CompareRows.h"
#include "browse/EditBar.h"
#include "format/EntryDecoder.h"
#include "ops/DifferingFiles.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "preview/Preview.h"
#include "ui/Messages.h"
#include "view/win32/PictureBitmap.h"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace kom::view::win32 {
namespace {

using kom::browse::Column;

// "\n" to "\r\n", as a multi-line edit control shows lines.
std::wstring EditText(std::string_view utf8)
{
    const std::wstring wide = kom::WideFromUtf8(utf8);
    std::wstring text;
    // Leaves room for one line break in sixteen characters, so 1600 characters reserve 1700; more
    // breaks only cost a reallocation.
    text.reserve(wide.size() + wide.size() / 16);
    for (wchar_t c : wide) {
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    return text;
}

// Keeps the first kPreviewByteCap decoded bytes of an entry and stops the
// decoding there, or when the stop flag is set.
class TCappedSink final : public ByteSink {
public:
    struct Full {};
    struct Stopped {};
    explicit TCappedSink(const std::atomic<bool>& stop) : stop_(stop) {}
    void Write(const void* data, std::size_t size) override
    {
        // Throwing is how the sink ends a decoding from inside. Full and Stopped are not
        // std::exception types, so the job can tell both from real damage.
        if (stop_)
            throw Stopped{};
        // With room for 10 bytes, a block of 12 keeps 10, sets truncated and throws. A block of
        // exactly 10 fits and leaves the flag unset, so an entry as long as the cap counts as
        // whole.
        const std::size_t room = kPreviewByteCap - bytes.size();
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + std::min(room, size));
        if (size > room) {
            truncated = true;
            throw Full{};
        }
    }
    std::vector<std::uint8_t> bytes;
    bool truncated = false;

private:
    const std::atomic<bool>& stop_;
};

} // namespace

// The model and the preview share one wake-up, so the window cannot tell from it which of them has
// finished and has to ask both.
TViewState::TViewState(kom::ui::WakeWindow wake)
    : model_(wake), preview_(std::move(wake))
{
}

TViewState::~TViewState()
{
    if (shown_.bitmap != nullptr)
        DeleteObject(shown_.bitmap);
}

// The model's rows come first, then the added rows of a comparison; CellText relies on this order
// to split a row number.
std::size_t TViewState::ListRows() const
{
    return model_.RowCount() + (comparison_ ? kom::browse::AddedRowsShown(model_, *comparison_) : 0);
}

// Returns a reference to cell_, which the next call overwrites, so the text must be used or copied
// before that. The mark column sits just past the ordinary ones and exists only while comparing.
// With 5 model rows and 2 added ones, row 6 is added row 1. Rows and columns out of range give an
// empty text.
const std::wstring& TViewState::CellText(std::size_t row, int column)
{
    constexpr int kMarkColumn = static_cast<int>(kom::browse::kColumnCount);
    if (comparison_ && column == kMarkColumn && row < ListRows())
        cell_ = kom::WideFromUtf8(kom::browse::MarkCell(model_, *comparison_, row));
    else if (comparison_ && row >= model_.RowCount() && row < ListRows() && column >= 0 &&
             column < static_cast<int>(kom::browse::kColumnCount))
        cell_ = kom::WideFromUtf8(
            kom::browse::AddedRowCell(*comparison_, row - model_.RowCount(), static_cast<Column>(column)));
    else if (row >= model_.RowCount() || column < 0 || column >= static_cast<int>(kom::browse::kColumnCount))
        cell_.clear();
    else
        cell_ = kom::WideFromUtf8(kom::browse::CellWithEdits(model_, pending_.get(), row, static_cast<Column>(column)));
    return cell_;
}

// Compares names without regard to case and returns -1 when none fits. With 5 rows, start 3 and
// wrap, the order is 3, 4, 0, 1, 2. Added rows of a comparison are not searched.
int TViewState::FindRow(const std::wstring& prefix, std::size_t start, bool wrap) const
{
    const std::size_t rows = model_.RowCount();
    if (rows == 0 || prefix.empty())
        return -1;
    const auto begins = [&](std::size_t row) {
        const std::wstring name = kom::WideFromUtf8(model_.CellText(row, Column::Name));
        if (name.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::towlower(name[i]) != std::towlower(prefix[i]))
                return false;
        return true;
    };
    // Only the rows after the start and (wrapping) before it: a typed
    // letter looks as far as the list is long, and no further.
    for (std::size_t row = std::min(start, rows); row < rows; ++row)
        if (begins(row))
            return static_cast<int>(row);
    for (std::size_t row = 0; wrap && row < std::min(start, rows); ++row)
        if (begins(row))
            return static_cast<int>(row);
    return -1;
}

bool TViewState::Arrived()
{
    return model_.Arrived();
}

bool TViewState::PreviewArrived()
{
    // Nothing to take means the wake-up was for something else, and the preview shown stays as it
    // is.
    const std::optional<Preview> result = preview_.Take();
    if (!result)
        return false;
    const Preview& preview = *result;
    // The handle is cleared as it is deleted: a text preview sets no new one, and the destructor
    // would otherwise delete the old one again.
    if (shown_.bitmap != nullptr)
        DeleteObject(std::exchange(shown_.bitmap, nullptr));
    shown_.title = kom::WideFromUtf8(preview.title);
    std::string text;
    for (const std::string& note : preview.notes)
        text += note + "\n";
    if (!text.empty())
        text += "\n";
    if (preview.kind == PreviewKind::Picture) {
        shown_.bitmap = BitmapOfPicture(preview.picture);
        shown_.width = static_cast<int>(preview.picture.width);
        shown_.height = static_cast<int>(preview.picture.height);
        // The notes go with the title, above the picture.
        for (const std::string& note : preview.notes)
            shown_.title += L" \u00B7 " + kom::WideFromUtf8(note);
    }
    // Notes stand above the text, parted from it by an empty line. For a picture the text is
    // filled as well.
    shown_.text = EditText(text + preview.text);
    return true;
}

// Submits a preview job for the focused row. The job gets copies of all it needs and opens the
// archive file itself, because the model may move on to another row or archive before the job
// runs.
void TViewState::PreviewFocused()
{
    const std::optional<std::size_t> row = model_.FocusRow();
    LatestJob<Preview>::Job job;
    if (row && model_.Index() != nullptr) {
        const std::size_t entry = model_.EntryOfRow(*row);
        const IndexedEntry& indexed = model_.Index()->entries[entry];
        const std::filesystem::path archive = model_.ArchivePath();
        const std::string name(indexed.name);
        const EntrySpan span = indexed.Span();
        const std::int64_t size = kom::browse::ListedSize(indexed);
        const bool wouldRun = !model_.OpenPlan(*row).open;
        const kom::browse::Verdict verdict = model_.VerdictOf(entry);
        const std::string reason = model_.ReasonOf(entry);
        job = [archive, name, span, size, wouldRun, verdict, reason](const std::atomic<bool>& stop) {
            Preview preview;
            // Damage that a check has already found is shown with its reason, without decoding the
            // entry again.
            if (kom::browse::IsDamage(verdict) && !reason.empty()) {
                preview = MakeDamagedPreview(reason);
            } else {
                TCappedSink sink(stop);
                try {
                    const File file = File::OpenRead(archive);
                    DecodeEntry(file, span, sink);
                } catch (const TCappedSink::Full&) {
                } catch (const TCappedSink::Stopped&) {
                    return preview;   // stopped: not delivered
                } catch (const std::exception& error) {
                    preview = MakeDamagedPreview(error.what());
                    sink.bytes.clear();
                    sink.truncated = true;   // marks the damaged preview as made
                }
                // Tells three outcomes apart. An empty entry has no bytes but is not truncated,
                // and gets a preview; one cut at the cap has bytes and gets one too. Only the
                // error case, with cleared bytes and the flag set, skips this and keeps the
                // damaged preview.
                if (!sink.truncated || !sink.bytes.empty()) {
                    PreviewInput input;
                    input.name = name;
                    input.bytes = sink.bytes;
                    input.truncated = sink.truncated;
                    // A size that is not positive is passed on as 0, since a negative one would
                    // become huge as an unsigned number.
                    input.entrySize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
                    input.wouldRun = wouldRun;
                    input.stop = &stop;
                    preview = MakePreview(input);
                }
            }
            return preview;
        };
    } else {
        // With no row focused an empty text preview goes the same way, so it replaces the last
        // entry's preview when it arrives.
        job = [](const std::atomic<bool>&) {
            Preview preview;
            preview.kind = PreviewKind::Text;
            return preview;
        };
    }
    preview_.Submit(std::move(job));
}

std::wstring TViewState::StatusText() const
{
    if (!said_.empty())
        return kom::WideFromUtf8(said_);
    return kom::WideFromUtf8(model_.StatusText());
}

void TViewState::Say(const std::string& text)
{
    said_ = text;
}

// Takes one of three ways: a refusal goes to the status line, an entry with a saved edit opens
// from that file, and any other is taken out first and opened when the job ends.
void TViewState::OpenRow(std::size_t row, std::function<bool(const std::filesystem::path&)> open)
{
    const kom::browse::OpenDecision decision = model_.OpenPlan(row);
    if (!decision.open) {
        Say(decision.whyNot);   // the preview says it too, no box
        return;
    }
    const auto hand = [this, open](const std::filesystem::path& file) {
        if (!open(file))
            Say(kom::Fill(_("{0} cannot be opened: {1}"),
                          {kom::Utf8FromPath(file.filename()), kom::WindowsReason(GetLastError())}));
    };
    // A copy of its own, because the callback below uses the name after this call may have
    // returned.
    const std::string name(model_.Index()->entries[model_.EntryOfRow(row)].name);
    // Taken out again it would lose what its program saved.
    if (pending_ != nullptr)
        if (const std::optional<std::filesystem::path> saved = pending_->ChangedFile(name)) {
            hand(*saved);
            return;
        }
    model_.TakeOut({model_.EntryOfRow(row)},
                   [this, hand, name](const kom::browse::JobEnd& end, const std::vector<std::filesystem::path>& files) {
                       if (end.error) {
                           try {
                               std::rethrow_exception(end.error);
                           } catch (const std::exception& error) {
                               Say(error.what());
                           }
                           return;
                       }
                       for (const std::filesystem::path& file : files) {
                           if (pending_ != nullptr) {
                               try {
                                   // The watch is set up and the file registered before the
                                   // program gets it, so that even a quick first save is noticed.
                                   WatchEdits();
                                   pending_->Opened(name, file);
                               } catch (const std::exception& error) {
                                   Say(error.what());   // opened all the same; its saves go unheard
                               }
                           }
                           hand(file);
                       }
                   });
}

// May be called again and again: the folder watch is made once, while the pending edits are told
// the folder on each call, as ArchiveOpened replaces them. The private folder must exist by then.
void TViewState::WatchEdits()
{
    if (editWatch_ == nullptr)
        editWatch_ = std::make_unique<FolderWatch>(model_.PrivateFolder());
    if (pending_ != nullptr)
        pending_->KeepIn(model_.PrivateFolder());
}

// Offers to carry on with edits that an earlier window left for this archive. The question is
// asked only when some are found, and a refusal changes nothing here.
void TViewState::TakeOverLeftEdits(const std::function<bool(const kom::browse::Question&)>& ask)
{
    if (pending_ == nullptr || model_.Archive() == nullptr)
        return;
    std::vector<kom::browse::LeftEdits> left;
    try {
        left = kom::browse::FindLeftEdits(model_.ArchivePath());
    } catch (const std::exception& error) {
        Say(error.what());
        return;
    }
    if (left.empty() || !ask(kom::browse::LeftEditsQuestion(left)))
        return;
    try {
        // The order matters: the folder has to exist before it can be watched, and the pending
        // edits must know it before the left files are taken over into it.
        const std::filesystem::path folder = model_.MakePrivateFolder();
        WatchEdits();
        kom::browse::TakeOver(left, folder, *model_.Archive(), *pending_);
    } catch (const std::exception& error) {
        Say(error.what());
    }
}

void TViewState::ArchiveOpened()
{
    // Dropped before the test below, so a failed or closed archive leaves no edits or watch of the
    // previous one behind.
    pending_.reset();
    archiveWatch_.reset();
    if (!model_.IsOpen())
        return;
    pending_ = std::make_unique<kom::browse::PendingEdits>(model_.ArchivePath(), model_.ReadAs());
    // Often there is no private folder yet; WatchEdits passes it on once there is one.
    if (!model_.PrivateFolder().empty())
        pending_->KeepIn(model_.PrivateFolder());
    try {
        archiveWatch_ = std::make_unique<kom::browse::ArchiveWatch>(model_.ArchivePath());
    } catch (const std::exception& error) {
        Say(error.what());   // shown all the same; a change under it goes unnoticed
    }
}

// For the same archive read again, where the pending edits live on, unlike in ArchiveOpened.
// ownEdit chooses whether they are told of entries rewritten by this window or of a fresh reading.
void TViewState::ArchiveReread(const std::vector<std::string>& rewritten, bool ownEdit)
{
    if (pending_ == nullptr || model_.Archive() == nullptr)
        return;
    if (ownEdit)
        pending_->EditedHere(*model_.Archive(), rewritten, model_.ReadAs());
    else
        pending_->Reopened(*model_.Archive());
}

// Returns true when the state of an edit or of the archive changed, so that the caller knows to
// show it anew.
bool TViewState::Tick()
{
    bool changed = false;
    const auto now = std::chrono::steady_clock::now();
    if (editWatch_ != nullptr) {
        try {
            // A wait of zero only collects what has happened so far and does not hold up the
            // window. Files are noted with their time first and judged in the loop below once
            // saves_ calls them due.
            for (const std::filesystem::path& file : editWatch_->Wait(std::chrono::milliseconds(0)))
                saves_.Note(file, now);
        } catch (const std::exception& error) {
            Say(error.what());
        }
        for (const std::filesystem::path& file : saves_.TakeDue(now))
            if (pending_ != nullptr && model_.Archive() != nullptr && !pending_->ArchiveChangedOutside())
                try {
                    // Judge stands left of the ||, so it runs for each due file even after an
                    // earlier one has set changed; CheckArchive below is placed likewise.
                    changed = pending_->Judge(file, *model_.Archive()) || changed;
                } catch (const std::exception& error) {
                    Say(error.what());
                }
    }
    // While the window's own edit runs, writes to the archive are expected and the watch is not
    // asked.
    if (archiveWatch_ != nullptr && !ownEdit_) {
        bool touched = false;
        try {
            touched = archiveWatch_->Touched();
        } catch (const std::exception& error) {
            Say(error.what());
        }
        // A touch is only a hint; CheckArchive decides whether it counts as a change.
        if (touched && pending_ != nullptr)
            changed = pending_->CheckArchive() || changed;
    }
    return changed;
}

// Runs two jobs in a row: the first lists the existing files that differ, the second extracts. The
// question comes between them, in the first job's end, and is left out when nothing differs.
void TViewState::Extract(const std::filesystem::path& folder, std::function<bool(const std::wstring& text)> ask)
{
    Unsay();
    const ExtractRequest request = model_.ExtractionPlan(folder);
    // Shared, because the first job fills the list and its end callback reads it, possibly after
    // this function has returned.
    auto differing = std::make_shared<std::vector<std::string>>();
    const auto report = [this](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            Say(failure.what());
        }
    };
    const auto run = [this, request, report] {
        model_.RunJob([request](const OperationOptions& options) { ExtractKom(request, options); },
                      [this, request, report](const kom::browse::JobEnd& end) {
                          if (end.error)
                              report(end.error);
                          else
                              Say(kom::Fill(_("Extracted into {0}."), {kom::Utf8FromPath(request.outputFolder)}));
                      });
    };
    model_.RunJob(
        [request, differing](const OperationOptions& options) { *differing = DifferingFiles(request, options); },
        [this, folder, differing, ask = std::move(ask), run, report](const kom::browse::JobEnd& end) {
            if (end.error) {
                report(end.error);
                return;
            }
            if (!differing->empty() &&
                !ask(kom::WideFromUtf8(kom::ui::OverwriteText(*differing, kom::Utf8FromPath(folder.filename()))))) {
                Say(kom::ui::kCancelledText);
                return;
            }
            run();
        });
}

// Takes entry numbers, not rows, and returns only when the files are there, since a drop target is
// waiting for them. When nothing could be taken out or was saved before, the list is empty and the
// drag yields no data.
std::vector<std::filesystem::path> TViewState::WriteForDrag(const std::vector<std::size_t>& entries)
{
    // An entry saved in its program is dragged as saved, never taken out over its file.
    std::vector<std::optional<std::filesystem::path>> saved(entries.size());
    std::vector<std::size_t> takenOut;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (pending_ != nullptr)
            saved[i] = pending_->ChangedFile(model_.Index()->entries[entries[i]].name);
        if (!saved[i])
            takenOut.push_back(entries[i]);
    }
    std::vector<std::filesystem::path> written;
    const auto together = [&] {
        // In the order dragged: a taken-out entry's file is named as its entry.
        std::vector<std::filesystem::path> files;
        // For a, b and c with b saved, the result is the file of a, the saved b, the file of c. An
        // entry without a written file is left out, so the list can be shorter than the request.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (saved[i]) {
                files.push_back(*saved[i]);
                continue;
            }
            const std::filesystem::path name = kom::PathFromUtf8(model_.Index()->entries[entries[i]].name);
            for (const std::filesystem::path& file : written)
                if (file.filename() == name)
                    files.push_back(file);
        }
        return files;
    };
    // Saved files alone need no job, and no waiting.
    if (takenOut.empty())
        return together();
    bool done = false;
    // The callback refers to local variables, which is sound only because the loop below does not
    // leave the function before done is set.
    model_.TakeOut(takenOut, [&](const kom::browse::JobEnd& end, const std::vector<std::filesystem::path>& files) {
        if (end.error) {
            try {
                std::rethrow_exception(end.error);
            } catch (const std::exception& error) {
                Say(error.what());
            }
        }
        written = files;
        done = true;
    });
    // The target waits for the data: the window's messages are handled
    // meanwhile, the model's wake-up among them, which ends the wait.
    while (!done) {
        // With no handles to wait for, this sleeps until a message comes, so the loop uses no
        // processor time in between.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
        MSG message;
        // done is tested before each message is taken, so those still queued when the job ends are
        // left to the window's ordinary loop.
        while (!done && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return together();
}

} // namespace kom::view::win32
