// The archive browser's window: a row of buttons (each says its key), the
// filter field and its choice, the list of entries beside the preview pane,
// and the status line; a drop target over all of it takes an archive. It
// draws what the model (kombrowse) holds and turns events into its calls;
// the previews are decoded on a worker (LatestJob), the rest of the long
// work runs as the model's jobs.
#pragma once

#include "browse/ArchiveWatch.h"
#include "browse/BrowseModel.h"
#include "browse/Comparison.h"
#include "browse/Debounce.h"
#include "browse/EditBar.h"
#include "browse/EditPlans.h"
#include "browse/PendingEdits.h"
#include "preview/Preview.h"
#include "view/LatestJob.h"

#include <FL/Fl_Double_Window.H>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Fl_Button;
class Fl_Choice;
class Fl_Group;
class Fl_Input;
class Fl_Tile;
class TDropTarget;
class TEntryTable;
class TLabelButton;
class TFilterInput;
class TPreviewPane;
class TRenameInput;
class TTextBlock;

class TfrmView final : public Fl_Double_Window {
public:
    TfrmView();
    ~TfrmView() override;
    TfrmView(const TfrmView&) = delete;
    TfrmView& operator=(const TfrmView&) = delete;

    // Shows the archive (replacing the one shown), or why it cannot.
    void OpenArchive(const std::filesystem::path& archive);

    int handle(int event) override;

    // After every edit the window made (a drop, Del, F2, a write back):
    // the archive is read again, the selection, filter, order and scroll
    // kept as far as the entries are still there; the entries named in
    // rewritten are the ones the edit wrote.
    void ReadAgainAfterEdit(const std::vector<std::string>& rewritten);

private:
    // The list's first column holds a comparison's marks (no width without
    // one); the model's columns follow it.
    static constexpr int kMarkColumn = 0;
    static int TableColumn(kom::browse::Column column) { return static_cast<int>(column) + 1; }

    void FormCreate();
    // Carries out an action of a key, a button or the filter field.
    void Perform(kom::browse::Action action, kom::browse::Modifiers modifiers = {});
    // The list's keys; true when the key was the list's.
    bool ListKey();
    void ShowModel();           // rows, header, title, status
    void ShowStatus();
    void SelectionMoved();      // the preview follows
    void StartPreview();
    void OpenFocused();
    void DragSelection();
    void ExtractChosen();
    void RunExtraction(kom::ExtractRequest request, bool asked);
    void CopyNames();
    void FilterEdited();
    void ShowFailure(const std::exception_ptr& error);
    bool AcceptsDrop() const;
    void DropArrived(std::string text);

    // --- Edits (TfrmViewEdits.cpp)
    void MakeRenameCell();
    void DropFiles(std::vector<std::filesystem::path> files);
    void DeleteChosen();
    void StartRename();
    void RenameTyped();
    void CommitRename();
    void EndRename();
    // An edit's write on a worker; afterwards the archive is read again.
    void RunEdit(std::function<void(const kom::OperationOptions&)> write, std::vector<std::string> rewritten,
                 std::string said);
    void EditFailed(const std::exception_ptr& error);
    // Asks the question in a box: true for Yes.
    bool Ask(const kom::browse::Question& question);
    // A line the status line shows in place of the model's until the next action.
    void Say(std::string note);

    // --- Entries edited in their own programs (TfrmViewPending.cpp)
    void MakeBar();
    // The bar above the list, from the pending edits; the list moves under it.
    void ShowBar();
    void BarPressed(kom::browse::BarButton button);
    // Enter's file, taken out into the private folder: watched, then opened.
    void Opened(const std::string& name, const std::filesystem::path& file);
    void WatchPrivateFolder();
    void JudgeDueSaves();
    void WriteBackEdits();
    void ReopenArchive();
    void SaveChangedElsewhere();
    // What closing (or opening another archive) asks first when saves are
    // not written back: then() after a write back or a discard, nothing on cancel.
    void AfterPendingEdits(std::function<void()> then);
    void TakeLeftEdits();
    void WatchArchive();
    void ArchiveTouched();
    // Reads the archive shown again, the selection, filter, order and
    // scroll kept; false when it can no longer be read.
    bool ShowArchiveAgain(const std::function<void()>& read);
    void StopWatches();

    // --- Ctrl+D (TfrmViewCompare.cpp)
    void CompareWith();
    void ShowComparison();    // the mark column and the filter's choice, as comparison_ says
    void EndComparison();
    void UpdateFromComparison();
    // The list's rows: the model's, then the comparison's A rows.
    std::size_t TableRows() const;

    static void SavesHeard(int fd, void* data);
    static void SavesDue(void* data);
    static void ArchiveHeard(int fd, void* data);
    static void HandleDrop(void* data);
    static void ModelArrived(void* data);     // Fl::awake, on the window's thread
    static void PreviewArrived(void* data);
    static void CloseRequested(Fl_Widget* widget, void* data);

    kom::browse::BrowseModel model_;
    kom::view::LatestJob<kom::Preview> preview_;
    std::optional<std::size_t> previewed_;   // the entry the pane shows or decodes
    std::string title_;
    std::string pendingDrop_;
    std::string note_;                       // said in the status line until the next action
    std::unique_ptr<kom::browse::PendingEdits> edits_;   // of the archive shown
    std::optional<std::size_t> renamed_;     // the entry F2's cell renames
    std::unique_ptr<kom::FolderWatch> saveWatch_;       // the private folder
    kom::browse::Debounce<std::filesystem::path> saves_;
    std::unique_ptr<kom::browse::ArchiveWatch> archiveWatch_;
    bool editing_ = false;                   // an edit of the window's own writes the archive
    bool touchedWhileEditing_ = false;
    std::function<void()> afterWriteBack_;   // closing or opening another archive waits for the write back
    std::vector<kom::browse::BarButton> barButtons_;
    std::unique_ptr<kom::browse::Comparison> comparison_;   // Ctrl+D's, while shown
    bool barShown_ = false;
    bool dragging_ = false;                  // a drag out runs: drops on the window are our own
    bool cancelled_ = false;                 // the user stopped the job that runs: its end shows no box
    std::vector<std::string> buttonLabels_;
    std::vector<std::unique_ptr<std::pair<TfrmView*, kom::browse::Action>>> buttonActions_;   // the buttons' callback data

    Fl_Button* btn_Open = nullptr;
    Fl_Button* btn_Extract = nullptr;
    Fl_Button* btn_CopyNames = nullptr;
    Fl_Button* btn_SelectAll = nullptr;
    Fl_Button* btn_Check = nullptr;
    Fl_Button* btn_Cancel = nullptr;
    Fl_Button* btn_Delete = nullptr;
    Fl_Button* btn_Rename = nullptr;
    Fl_Button* btn_Compare = nullptr;
    TTextBlock* lbl_Filter = nullptr;
    TFilterInput* edt_Filter = nullptr;
    Fl_Choice* cmb_Show = nullptr;
    Fl_Tile* pnl_Split = nullptr;
    TEntryTable* grd_Entries = nullptr;
    TTextBlock* lbl_Empty = nullptr;
    TPreviewPane* pnl_Preview = nullptr;
    TTextBlock* lbl_Status = nullptr;
    Fl_Group* pnl_Bar = nullptr;
    TTextBlock* lbl_Bar = nullptr;
    TLabelButton* btn_Bar[2] = {nullptr, nullptr};
    Fl_Group* pnl_Rename = nullptr;         // F2's cell and what it says beside it
    TRenameInput* edt_Rename = nullptr;
    TTextBlock* lbl_RenameNote = nullptr;
    TDropTarget* dropTarget_ = nullptr;
};
