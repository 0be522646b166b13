// komview.exe's one window: the entries of an archive in a virtual list
// view, a filter field and a choice of all or damaged entries above it, the
// preview of the selected entry beside it and the status bar below. It
// draws what the browser's model holds and turns keys, clicks and drops
// into the model's calls; the model sorts, filters, checks and plans.
#pragma once

#include "browse/Keys.h"
#include "view/win32/FolderChooser.h"

#include <windows.h>

#include <commctrl.h>

#include "browse/Comparison.h"
#include "platform/FileSystem.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kom::view::win32 {

class TViewState;
}
namespace kom::browse {
class BrowseModel;
struct Question;
}
namespace kom::view::win32 {

class TfrmView final {
public:
    static constexpr const wchar_t* kClassName = L"TfrmView";

    // The child controls' identifiers (GetDlgItem).
    enum ControlId : int {
        kListId = 1,
        kFilterId,
        kShowId,
        kExtractId,
        kCancelId,
        kStatusId,
        kPreviewTitleId,
        kPreviewTextId,
        kPreviewPictureId,
        kEmptyId,
        kBarTextId,
        kWriteBackId,
        kDiscardId,
        kReopenId,
        kSaveElsewhereId,
        kUpdateId,
        kEndCompareId,
    };
    // The list's columns, left to right.
    // kMarkColumn only while a comparison (Ctrl+D) is shown.
    enum Column : int { kNameColumn, kSizeColumn, kPackedColumn, kRatioColumn, kTimeColumn, kCheckColumn, kMarkColumn };

    // Opens a file with the system's program for its type; false when the
    // system refused. Tests put a stand-in here.
    using TOpenFile = std::function<bool(HWND owner, const std::filesystem::path& file)>;
    // Asks a yes/no question (MessageBoxW); IDOK for yes. Tests answer it.
    using TAsk = std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;

    // Shift, Ctrl and Alt as held with the key being handled (GetKeyState).
    // Tests say what they hold: the keyboard's state is the display's, and
    // the other programs on it can change it under them.
    using THeldKeys = std::function<kom::browse::Modifiers()>;
    // Asks a question with buttons of its own (a task dialog): the index of
    // the button chosen, or -1 when the box was closed. Tests answer it.
    using TChoose = std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption,
                                      const std::vector<std::wstring>& buttons, int defaultButton)>;

    struct TServices {
        TOpenFile openFile;
        TChooseFolder chooseFolder;
        TChooseFolder chooseArchive;
        TAsk ask;
        TChoose choose;
        THeldKeys heldKeys;
    };
    // ShellExecuteW "open", IFileOpenDialog (a folder, an archive), MessageBoxW, TaskDialogIndirect, GetKeyState.
    static TServices SystemServices();

    // Creates the window, hidden; throws when it cannot be made.
    explicit TfrmView(HINSTANCE instance, TServices services = SystemServices());
    // Destroys the window without ending the message loop; stops and waits
    // for the window's work and removes its private folder.
    ~TfrmView();
    TfrmView(const TfrmView&) = delete;
    TfrmView& operator=(const TfrmView&) = delete;

    HWND Handle() const { return handle_; }
    HWND List() const { return list_; }
    void Show(int showCommand);
    // Opens the archive once the message loop runs (as a drop of it).
    void OpenLater(std::filesystem::path archive);

    // After every edit the window wrote (a drop, Del, F2, a write back):
    // the archive is read again, the filter, the order and the selection
    // kept as well as the entries' names allow; only the entries the edit
    // wrote (rewritten) are checked again. written: the stamp the edit
    // reports of the archive it wrote, which the window keeps as its own.
    void ReadAgainAfterEdit(const std::vector<std::string>& rewritten, const std::optional<kom::FileStamp>& written);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleNotify(const NMHDR& header);
    bool HandleKey(HWND from, UINT key);
    bool HandleListMouse(UINT message, WPARAM wParam, LPARAM lParam);
    kom::browse::BrowseModel& Model();
    void SyncSelection();
    void CreateControls();
    void Layout();

    void Open(const std::filesystem::path& archive);
    // Asks the close question when edits are pending; false: stay as is.
    bool MayLeaveEdits(bool closing);
    void TakeOverLeftEdits();
    void WMDropFiles(HDROP drop);
    void DropFiles(const std::vector<std::filesystem::path>& dropped);
    void AddDropped(const std::vector<std::filesystem::path>& dropped);
    void DeleteSelected();
    void BeginRename();
    bool EndRename(const NMLVDISPINFOW& info);
    void ShowBesideCell(std::size_t row, const std::string& text);
    // A yes/no question of the browser's (default as it says): true for yes.
    bool Ask(const kom::browse::Question& question);
    // An edit that failed: its reason in the status line, and the bar's
    // word when the archive was changed by another program meanwhile.
    void EditFailed(const std::exception_ptr& error);
    void WriteBack();
    void DiscardEdits();
    void Reopen();
    // The archive read again, the filter, the order and the selection kept;
    // ownEdit: after the window's own edit, which rewrote those entries.
    void ReadAgain(const std::vector<std::string>& rewritten, bool ownEdit,
                   const std::optional<kom::FileStamp>& written = std::nullopt);
    void SaveElsewhere();
    void WatchTick();
    void RefreshBar();
    void Compare();
    void ShowComparison(std::optional<kom::browse::Comparison> comparison);
    // The filter's choices: all, damaged, and the differing rows while a comparison is shown.
    void RefreshShowChoices();
    void UpdateFromComparison();
    void Refresh();                // rows, title, status after the model changed
    void RefreshStatus();
    void ShowPreview();
    void DrawPicture(const DRAWITEMSTRUCT& item);
    void OpenFocused();
    void Extract();
    void CopyNames();
    void BeginDrag();
    void Cancel();
    void FilterChanged();

    HINSTANCE instance_;
    TServices services_;
    std::unique_ptr<TViewState> state_;

    HWND handle_ = nullptr;
    HWND list_ = nullptr;
    HWND filter_ = nullptr;
    HWND show_ = nullptr;
    HWND extractButton_ = nullptr;
    HWND cancelButton_ = nullptr;
    HWND status_ = nullptr;
    HWND previewTitle_ = nullptr;
    HWND previewText_ = nullptr;
    HWND previewPicture_ = nullptr;
    HWND empty_ = nullptr;
    HWND barText_ = nullptr;
    HWND writeBackButton_ = nullptr;
    HWND discardButton_ = nullptr;
    HWND reopenButton_ = nullptr;
    HWND saveElsewhereButton_ = nullptr;
    HWND updateButton_ = nullptr;
    HWND endCompareButton_ = nullptr;
    HWND cellTip_ = nullptr;
    HFONT font_ = nullptr;
    HFONT fixedFont_ = nullptr;
    std::filesystem::path pendingOpen_;
    std::vector<std::filesystem::path> pendingDrop_;
    std::wstring renameTyped_;          // a name refused, for the cell opened again on it
    bool closeAfterWriteBack_ = false;   // the close question's 写回
    bool destroying_ = false;
    bool updatingFilter_ = false;
    bool syncing_ = false;
    bool barShown_ = false;
    std::optional<std::size_t> renaming_;   // the entry whose name is being edited
    std::optional<std::size_t> previewed_;   // the row whose preview was asked for
};

} // namespace kom::view::win32
