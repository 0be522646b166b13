// What the archive browser's window shows and does, without a window: both
// front ends (FLTK on X11, Win32) draw from one BrowseModel and turn their
// events into its calls; it never touches a widget.
//
// How a front end uses it, on the window's thread unless said otherwise:
//   at start (platform/WindowFolder.h): RemoveDeadWindowFolders() (folders
//   of killed windows), RemoveWindowFoldersWhenEnded() (POSIX signals).
//   BrowseModel model(wake);          wake: a ui::WakeWindow (Fl::awake, a
//                                     posted message) that worker threads
//                                     call; its handler on the window's
//                                     thread calls model.Arrived() and, when
//                                     that returns true, repaints the rows
//                                     and the status line.
//   model.Open(path)                  false: OpenFailure() says why, in the
//                                     user's language; show it in the
//                                     window. The check starts by itself.
//   WindowTitle(), EmptyText()        the title; the text of an empty window.
//   RowCount(), CellText(row, col)    draw the visible rows on demand (a
//                                     virtual list); ColumnTitle(col) and
//                                     IsNumberColumn(col) for the header.
//   ClickHeader(col)                  sorts; again reverses; a third click
//                                     (or SortBy(nullopt)) is table order.
//   SetFilter(text), SetShow(choice)  the filter field and its choice.
//   Click(row, mods), Move(action, mods, pageRows), SelectAll(),
//   IsSelected(row), FocusRow()       the selection; keys through
//                                     ActionFor(key, mods) (browse/Keys.h).
//   CancelOrClear()                   Escape: stops work, else clears the
//                                     filter; any job stops the check.
//   StartCheck()                      F5.
//   StatusText()                      the status line, after every change.
//   NamesToCopy()                     Ctrl+C: the clipboard's text.
//   ExtractionPlan(folder)            Ctrl+E: the request for the chosen
//                                     folder; run it with RunJob.
//   OpenPlan(row)                     Enter: open through the system, or
//                                     not (the preview shows why).
//   TakeOut(entries, finished)        writes entries into the window's
//                                     private folder (Enter, a drag) on a
//                                     worker; finished gets their paths.
//   RunJob(work, finished)            any long work with progress and
//                                     cancel; finished on the window's
//                                     thread (from Arrived).
// Rows are an index into the archive's entries: sorting and filtering
// permute and shrink that index, never copying an entry.
#pragma once

#include "browse/Columns.h"
#include "browse/Keys.h"
#include "browse/OpenDecision.h"
#include "browse/Verdicts.h"
#include "ops/ExtractKom.h"
#include "ops/OpenArchive.h"
#include "ops/OperationOptions.h"
#include "platform/FileSystem.h"
#include "platform/WindowFolder.h"
#include "ui/ProgressRelay.h"
#include "ui/WakeWindow.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom::browse {

struct ColumnOrder;

// The filter's choice beside its field.
enum class Show { All, DamagedOnly, DifferingOnly };
std::string ShowLabel(Show show);

// What the background check has done.
struct CheckProgress {
    enum class State { NotStarted, Running, Stopped, Done } state = State::NotStarted;
    std::size_t entriesDone = 0;
    std::size_t entriesTotal = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    std::size_t damaged = 0;    // entries with a verdict IsDamage gives, so far
    std::size_t warnings = 0;   // entries with Verdict::WindowsName, so far
    std::string archiveProblem; // a problem of the archive as a whole (a header that miscounts), "" for none
};

// How a job ended, on the window's thread.
struct JobEnd {
    std::exception_ptr error;   // null when it finished; an Error (also "interrupted") otherwise
};

class BrowseModel {
public:
    explicit BrowseModel(ui::WakeWindow wake = {});
    // Stops the check and any job and waits for them.
    ~BrowseModel();
    BrowseModel(const BrowseModel&) = delete;
    BrowseModel& operator=(const BrowseModel&) = delete;

    // --- Opening
    // Reads the archive's table (a cut-off archive opens, its lost entries
    // marked CutOff) and starts the check; replaces what was open. False
    // when it cannot be read: OpenFailure() says why, as `kom list` does.
    bool Open(const std::filesystem::path& archive);
    void Close();
    bool IsOpen() const { return archive_ != nullptr; }
    const std::string& OpenFailure() const { return failure_; }
    const std::filesystem::path& ArchivePath() const { return path_; }
    // "data.kom — komview", or "komview" with nothing open.
    std::string WindowTitle() const;
    // What an empty window says: to drop an archive on it, or OpenFailure().
    std::string EmptyText() const;
    // The archive's table, for the preview (entries by entry number).
    const ArchiveIndex* Index() const;
    // The archive as read, for the edits planned on it (browse/EditPlans,
    // PendingEdits); null with nothing open. ReadAs: its stamp when it was
    // read, which every edit's writer checks (OperationOptions::readAs).
    const OpenedArchive* Archive() const { return archive_.get(); }
    const FileStamp& ReadAs() const { return readAs_; }
    // What a cut-off archive lost, as `kom list` says it; "" for a whole one.
    const std::string& CutOffText() const { return cutOffText_; }

    // --- Rows
    std::size_t RowCount() const { return rows_.size(); }
    std::size_t EntryCount() const;
    std::size_t EntryOfRow(std::size_t row) const { return rows_[row]; }
    // The row showing the entry, or nullopt when it is not shown.
    std::optional<std::size_t> RowOfEntry(std::size_t entry) const;
    std::string CellText(std::size_t row, Column column) const;

    // --- Sorting: ties stay in table order, also reversed.
    void ClickHeader(Column column);
    void SortBy(std::optional<Column> column, bool reversed = false);
    std::optional<Column> SortColumn() const { return sortColumn_; }
    bool SortReversed() const { return sortReversed_; }

    // --- Filter
    // Text without "*", "?" or "[" keeps the names holding it in any letter
    // case; text with them is a pattern as `kom list -i` takes it.
    void SetFilter(std::string_view text);
    const std::string& FilterText() const { return filter_; }
    // Show::DifferingOnly keeps the entries marked here (by entry number:
    // a comparison's, Ctrl+D); empty with no comparison shown.
    void SetDiffering(std::vector<bool> differing);
    void SetShow(Show show);
    Show ShowChoice() const { return show_; }

    // --- Selection: entries, kept through sorting; a filter drops the
    // entries it hides.
    bool IsSelected(std::size_t row) const;
    std::optional<std::size_t> FocusRow() const;
    // Plain: that row alone; Ctrl: toggles it; Shift: the rows from the
    // anchor to it.
    void Click(std::size_t row, Modifiers modifiers);
    // A move of Keys.h (IsMove): the focus goes there, the selection with
    // it, or extended from the anchor with Shift, or kept with Ctrl.
    void Move(Action move, Modifiers modifiers, std::size_t pageRows);
    void SelectAll();
    void ClearSelection();
    std::size_t SelectedCount() const { return selectedCount_; }
    std::uint64_t SelectedSize() const { return selectedSize_; }
    // The selected entries in row order.
    std::vector<std::size_t> SelectedEntries() const;
    // The selection, or every shown entry when none is selected, in row order.
    std::vector<std::size_t> ChosenEntries() const;

    // --- Check
    void StartCheck();
    // Stops the check and any job (their ends still arrive).
    void CancelWork();
    // Escape: stops running work, or, with none, clears the filter. True
    // when it did either (the front end then empties its filter field).
    bool CancelOrClear();
    bool WorkRunning() const;
    const CheckProgress& Check() const { return check_; }
    Verdict VerdictOf(std::size_t entry) const;
    // The reason behind a verdict other than Intact; kept for the first
    // kMostProblemsListed entries at fault, "" for the rest.
    std::string ReasonOf(std::size_t entry) const;

    // On the window's thread, for each wake-up: takes what the workers
    // did; true when rows or the status line are to be drawn again.
    bool Arrived();

    // --- Status line
    std::string StatusText() const;

    // --- Plans the front end carries out
    // The chosen entries' names (ChosenEntries), one a line ("\n" after each).
    std::string NamesToCopy() const;
    // Extracting the chosen entries into folder, each by its exact name.
    ExtractRequest ExtractionPlan(const std::filesystem::path& folder) const;
    OpenDecision OpenPlan(std::size_t row) const;

    // --- Jobs: one at a time besides the check, which they stop.
    // work runs on a worker with options that carry the stop and progress.
    void RunJob(std::function<void(const OperationOptions&)> work, std::function<void(const JobEnd&)> finished);
    // Writes the entries into the window's private folder, named as the
    // entries are (never executable), and hands their paths to finished,
    // in the order given; an entry that could not be written is left out
    // and its reason is in the failure. Made on the first call.
    void TakeOut(std::vector<std::size_t> entries,
                 std::function<void(const JobEnd&, const std::vector<std::filesystem::path>&)> finished);
    bool JobRunning() const { return job_ != nullptr; }
    // The private folder, once made (TakeOut); empty before.
    std::filesystem::path PrivateFolder() const;
    // The private folder, made now unless it was (for edits a window takes
    // over before it opens any entry). Throws Error naming it.
    std::filesystem::path MakePrivateFolder();

private:
    struct CheckRun;
    struct JobRun;

    void Refilter(bool narrowing);
    void ApplyOrder();
    void RecountSelection();
    void StopCheck();
    void StopJob();
    void SelectRange(std::size_t from, std::size_t to);

    ui::WakeWindow wake_;
    std::filesystem::path path_;
    std::string failure_;
    std::string cutOffText_;
    std::unique_ptr<OpenedArchive> archive_;
    FileStamp readAs_;
    std::vector<std::uint32_t> rows_;      // entry numbers shown, in shown order
    std::unique_ptr<ColumnOrder> order_;   // of the sort column, made when it is chosen
    std::uint64_t shownSize_ = 0;
    mutable std::optional<std::size_t> focusRow_;   // where focus_ was last found
    unsigned jobPercent_ = 0;
    std::optional<Column> sortColumn_;
    bool sortReversed_ = false;
    std::string filter_;
    Show show_ = Show::All;
    std::vector<bool> differing_;          // by entry number
    std::vector<std::uint32_t> sizes_;     // each entry's listed Size (ListedSize, 0 for less), by entry number
    std::vector<bool> selected_;           // by entry number
    std::size_t selectedCount_ = 0;
    std::uint64_t selectedSize_ = 0;
    std::optional<std::uint32_t> focus_;   // entry numbers
    std::optional<std::uint32_t> anchor_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> verdicts_;
    CheckProgress check_;
    std::unique_ptr<CheckRun> checkRun_;
    std::unique_ptr<JobRun> job_;
    std::unique_ptr<WindowFolder> folder_;
};

} // namespace kom::browse
