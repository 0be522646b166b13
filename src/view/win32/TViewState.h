// What the window shows, held between the browser's model and the Win32
// controls: the model itself, its texts in UTF-16 as the controls take
// them, the preview of the focused entry (decoded on a worker of its own,
// its picture as a bitmap), and the flows the window starts through the
// model's jobs: opening an entry, extracting, a drag's files. It decides
// nothing the model decides: sorting, filtering, selection, verdicts, plans
// and the rule of what would run are the model's.
#pragma once

#include "browse/ArchiveWatch.h"
#include "browse/BrowseModel.h"
#include "browse/Comparison.h"
#include "browse/Debounce.h"
#include "browse/PendingEdits.h"
#include "platform/FolderWatch.h"
#include "preview/Preview.h"
#include "ui/WakeWindow.h"
#include "view/LatestJob.h"

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kom::view::win32 {

// The preview pane's content: a title line, and text or a picture.
struct TPreviewShown {
    std::wstring title;
    std::wstring text;            // CR LF between lines, as an edit control takes them
    HBITMAP bitmap = nullptr;     // owned by TViewState
    int width = 0;
    int height = 0;
};

class TViewState {
public:
    // wake: posts the window's wake-up message (from any thread).
    explicit TViewState(kom::ui::WakeWindow wake);
    ~TViewState();
    TViewState(const TViewState&) = delete;
    TViewState& operator=(const TViewState&) = delete;

    kom::browse::BrowseModel& Model() { return model_; }
    const kom::browse::BrowseModel& Model() const { return model_; }

    // The cell's text, kept until the next call (LVN_GETDISPINFOW). With
    // a comparison shown, column kColumnCount is its mark, and the rows
    // after the model's are the names only the other side holds.
    const std::wstring& CellText(std::size_t row, int column);
    // The list's rows: the model's, then a comparison's A rows.
    std::size_t ListRows() const;

    // --- Ctrl+D: the comparison shown beside the entries, or none.
    const std::optional<kom::browse::Comparison>& Compared() const { return comparison_; }
    void SetComparison(std::optional<kom::browse::Comparison> comparison) { comparison_ = std::move(comparison); }
    // The first row at or after start (round to the top with wrap) whose
    // shown name begins with the text in any letter case; -1 for none.
    int FindRow(const std::wstring& prefix, std::size_t start, bool wrap) const;

    // On the window's thread, for each wake-up: the model's news (true when
    // rows or the status are to be drawn again), then the preview's (true
    // when a new one is to be shown).
    bool Arrived();
    bool PreviewArrived();

    // Asks for the preview of the focused row (none: an empty pane); a
    // newer request stops the one under way.
    void PreviewFocused();
    const TPreviewShown& PreviewShown() const { return shown_; }

    // The status line: the model's, or a line said since the last change.
    std::wstring StatusText() const;
    void Say(const std::string& text);
    void Unsay() { said_.clear(); }

    // Enter: the row's entry written into the private folder and handed to
    // open; an entry the system would run is not, its preview says why.
    // From then on its file's saves count (PendingEdits). An entry opened
    // before is handed on in its file as it is, saves and all.
    void OpenRow(std::size_t row, std::function<bool(const std::filesystem::path&)> open);

    // --- Edits: the entries opened in their programs, and the archive's own file.
    // After the model opened an archive: no edits pending, and its file watched.
    void ArchiveOpened();
    // After the model read the archive again, as it is now: after an edit
    // of the window's own the files of the entries it rewrote are judged
    // against it, after 重新打开 every opened file.
    void ArchiveReread(const std::vector<std::string>& rewritten, bool ownEdit);
    kom::browse::PendingEdits* Pending() { return pending_.get(); }
    // At the archive's opening: the edits a killed window of it left, taken
    // over when ask says so (LeftEditsQuestion).
    void TakeOverLeftEdits(const std::function<bool(const kom::browse::Question&)>& ask);
    // For the window's timer: the private folder's writes debounced and
    // judged, and the archive's file checked when it was touched. True when
    // rows or the bar are to be drawn again.
    bool Tick();
    // While the window's own edit writes, its write of the archive is no
    // other program's.
    void OwnEditRunning(bool running) { ownEdit_ = running; }
    // Ctrl+E: the chosen entries into folder; ask answers the question
    // before files that differ are replaced (true: replace).
    void Extract(const std::filesystem::path& folder, std::function<bool(const std::wstring& text)> ask);
    // A drag's data: the entries written into the private folder, waited
    // for while the thread's messages are handled; their files.
    std::vector<std::filesystem::path> WriteForDrag(const std::vector<std::size_t>& entries);

private:
    // The private folder watched from now on, and named in the note a killed window leaves.
    void WatchEdits();

    kom::browse::BrowseModel model_;
    std::wstring cell_;
    std::string said_;
    TPreviewShown shown_;

    std::optional<kom::browse::Comparison> comparison_;
    std::unique_ptr<kom::browse::PendingEdits> pending_;
    std::unique_ptr<FolderWatch> editWatch_;                // on the private folder, from the first open
    std::unique_ptr<kom::browse::ArchiveWatch> archiveWatch_;
    kom::browse::Debounce<std::filesystem::path> saves_;
    bool ownEdit_ = false;

    // The preview's worker: runs the newest request, stopping the one under
    // way; last, so that it ends before the rest goes.
    LatestJob<Preview> preview_;
};

} // namespace kom::view::win32
