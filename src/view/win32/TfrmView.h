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
    };
    // The list's columns, left to right.
    enum Column : int { kNameColumn, kSizeColumn, kPackedColumn, kRatioColumn, kTimeColumn, kCheckColumn };

    // Opens a file with the system's program for its type; false when the
    // system refused. Tests put a stand-in here.
    using TOpenFile = std::function<bool(HWND owner, const std::filesystem::path& file)>;
    // Asks a yes/no question (MessageBoxW); IDOK for yes. Tests answer it.
    using TAsk = std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;

    // Shift, Ctrl and Alt as held with the key being handled (GetKeyState).
    // Tests say what they hold: the keyboard's state is the display's, and
    // the other programs on it can change it under them.
    using THeldKeys = std::function<kom::browse::Modifiers()>;

    struct TServices {
        TOpenFile openFile;
        TChooseFolder chooseFolder;
        TAsk ask;
        THeldKeys heldKeys;
    };
    // ShellExecuteW "open", IFileOpenDialog, MessageBoxW, GetKeyState.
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
    void WMDropFiles(HDROP drop);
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
    HFONT font_ = nullptr;
    HFONT fixedFont_ = nullptr;
    std::filesystem::path pendingOpen_;
    bool destroying_ = false;
    bool updatingFilter_ = false;
    bool syncing_ = false;
    std::optional<std::size_t> previewed_;   // the row whose preview was asked for
};

} // namespace kom::view::win32
