/*
 * Drives the archive browser's main window: messages, keys, clicks and drops become calls on the
 * model held by state_, and the controls are then redrawn from what the model says. The controls
 * keep no truth of their own; Refresh, SyncSelection and RefreshBar copy rows, selection and
 * pending edits into them. Work on archives runs as a model job on a worker, whose end function
 * reports back to the window. An edit marks itself as the window's own, writes, reads the archive
 * again and then says its result, in that order, because bringing the selection up to date clears
 * the status line.
 */
#include "view/win32/TfrmView.h"

#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "platform/WindowFolder.h"
#include "ui/Messages.h"
#include "ui/win32/PostedWake.h"
#include "view/win32/ClipboardText.h"
#include "view/win32/PictureBitmap.h"
#include "view/win32/TDragSource.h"
#include "view/win32/TViewState.h"

#include "browse/CompareRows.h"
#include "browse/DropDecision.h"
#include "browse/EditBar.h"
#include "browse/EditPlans.h"
#include "browse/Keys.h"
#include "browse/PendingEdits.h"
#include "browse/RenameCell.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

namespace kom::view::win32 {
namespace {

// Posted by OpenLater, by the workers' wake-ups.
constexpr UINT kOpenMessage = WM_APP + 1;
// The message carries no data: its handler asks state_ what has arrived, so several wake-ups in a
// row do no harm.
constexpr UINT kWakeMessage = WM_APP + 2;
// Posted when F2's cell is to be opened again on the name refused.
constexpr UINT kRenameAgainMessage = WM_APP + 3;
// Posted by a drop: its work goes on once the shell's call has returned.
constexpr UINT kDropMessage = WM_APP + 4;

// The private folder's and the archive's watches are read on this timer;
// the note beside a cell goes on the other.
constexpr UINT_PTR kWatchTimer = 1;
// Ten looks a second. A tick on which nothing changed ends in WatchTick without drawing.
constexpr UINT kWatchMilliseconds = 100;
constexpr UINT_PTR kTipTimer = 2;
// Setting a timer again under the same id starts it over, so a second note within these 6 seconds
// gets its full time.
constexpr UINT kTipMilliseconds = 6000;

// One id is enough: Windows tells subclasses apart by procedure and id together, and a control
// gets ChildProc once.
constexpr UINT_PTR kSubclassId = 1;

// The class belongs to the process, so a second window finds it registered already; that error
// counts as success, and other failures throw with the system's reason.
void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    // IDC_ARROW follows the UNICODE macro, while the number through MAKEINTRESOURCEW is wide in
    // either build, as LoadCursorW needs.
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    // A class brush given as a system colour is the colour's index plus one, since an index of 0
    // could not be told from no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = TfrmView::kClassName;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error(
            kom::Fill(_("the window class cannot be registered: {0}"), {kom::WindowsReason(GetLastError())}));
}

// Creates one child control, visible unless it is hidden afterwards. The 10 by 10 size is a
// placeholder that Layout replaces. For a child window the menu parameter carries the control's
// id, which WM_COMMAND and WM_DRAWITEM hand back later. Failure throws, which ends CreateControls
// and with it the creation of the window.
HWND Child(HWND parent, HINSTANCE instance, const wchar_t* className, const std::wstring& text, DWORD style,
           int id, DWORD extendedStyle = 0)
{
    HWND control = CreateWindowExW(extendedStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10,
                                   10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (control == nullptr)
        throw std::runtime_error(
            kom::Fill(_("a control of the window cannot be created: {0}"), {kom::WindowsReason(GetLastError())}));
    return control;
}

std::wstring Wide(std::string_view utf8)
{
    return kom::WideFromUtf8(utf8);
}

// The length Windows gives leaves out the closing null, so the buffer has one place more and is
// then cut to what was really copied: for "abc" the length is 3, the buffer 4, the result 3. The
// second cut also matters because the reported length may be larger than the text. An empty window
// gives an empty string.
std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The system's message font, as its dialogs use.
HFONT MessageFont()
{
    // The caller owns the font; the window keeps it in font_ and deletes it in its destructor. If
    // the system does not give its metrics, the zeroed LOGFONTW with a face name still describes a
    // usable font, its height left to the system's default.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = metrics.lfMessageFont;
    else
        std::wcscpy(font.lfFaceName, L"Tahoma");
    return CreateFontIndirectW(&font);
}

HFONT FixedFont()
{
    LOGFONTW font{};
    // A negative height asks for the height of the characters themselves, a positive one for the
    // whole line cell. Should the named face be absent, the pitch and family below still lead
    // Windows to a fixed-width font.
    font.lfHeight = -13;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::wcscpy(font.lfFaceName, L"Courier New");
    return CreateFontIndirectW(&font);
}

bool Down(int key)
{
    // The high bit says the key is down; the low bit is the toggle state and must not count.
    // GetKeyState answers as of the message being handled, so a key released since then still
    // counts for the press it belonged to.
    return (GetKeyState(key) & 0x8000) != 0;
}

// A task dialog with buttons of its own; the system's comctl32 6 has it
// (the manifest asks for it), an older one does not: then a message box
// whose Yes, No and Cancel stand for the first three buttons.
int ChooseInTaskDialog(HWND owner, const std::wstring& text, const std::wstring& caption,
                       const std::vector<std::wstring>& buttons, int defaultButton)
{
    using TTaskDialogIndirect = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    // GetModuleHandleW finds the library already loaded and adds no reference, so there is nothing
    // to free. Looking the function up by name lets the program start where comctl32 does not
    // export it.
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    const auto taskDialog = controls != nullptr ? reinterpret_cast<TTaskDialogIndirect>(reinterpret_cast<void*>(
                                                      GetProcAddress(controls, "TaskDialogIndirect")))
                                                : nullptr;
    // The ids start well above the system's own, such as IDCANCEL, which is 2. The third button
    // has id 102 and gives 102 - 100 = 2, while Esc returns IDCANCEL, falls outside the range and
    // gives -1.
    constexpr int kFirstId = 100;
    if (taskDialog != nullptr) {
        std::vector<TASKDIALOG_BUTTON> shown;
        // The dialog gets pointers into the caller's strings, which stay valid because the call
        // returns only when the dialog has closed.
        for (std::size_t i = 0; i < buttons.size(); ++i)
            shown.push_back({kFirstId + static_cast<int>(i), buttons[i].c_str()});
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = owner;
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
        config.pszWindowTitle = caption.c_str();
        config.pszContent = text.c_str();
        config.cButtons = static_cast<UINT>(shown.size());
        config.pButtons = shown.data();
        config.nDefaultButton = kFirstId + defaultButton;
        int chosen = 0;
        // A dialog that could not be shown falls through to the message box, so the question is
        // still asked.
        if (SUCCEEDED(taskDialog(&config, &chosen, nullptr, nullptr)))
            return chosen >= kFirstId && chosen < kFirstId + static_cast<int>(buttons.size()) ? chosen - kFirstId : -1;
    }
    const UINT defaults[] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3};
    const int answer = MessageBoxW(owner, text.c_str(), caption.c_str(),
                                   (buttons.size() > 2 ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION |
                                       defaults[std::clamp(defaultButton, 0, 2)]);
    // With two buttons the box has no Cancel, and closing by Esc is not offered. With three, Esc
    // answers 2, where the task dialog gives -1; a caller therefore has to treat its third button
    // and -1 alike when both mean cancelling, as Compare does.
    return answer == IDYES ? 0 : answer == IDNO ? 1 : answer == IDCANCEL && buttons.size() > 2 ? 2 : -1;
}

// An exception_ptr can be read only by throwing it again, so the text is taken in the handlers. It
// must not be null: the callers here come this way only once end.error is set. What is not a
// std::exception gets a general sentence.
std::string ErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return _("the edit failed");
    }
}

} // namespace

// The real dialogs, shell and keyboard behind services_. The constructor takes whatever set it is
// given, so a caller can supply other answers without the window's code changing.
TfrmView::TServices TfrmView::SystemServices()
{
    TServices services;
    services.openFile = [](HWND owner, const std::filesystem::path& file) {
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(owner, L"open", file.c_str(), nullptr, file.parent_path().c_str(), SW_SHOWNORMAL));
        // ShellExecuteW returns a number dressed as a handle: above 32 it worked, 32 and below are
        // error codes. The file's own folder is passed as the working directory.
        return result > 32;
    };
    services.chooseFolder = ChooseFolder;
    services.chooseArchive = ChooseArchive;
    services.ask = [](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
        return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
    };
    // The order is Shift, Ctrl, Alt, the same that HandleListMouse and ReadAgain rely on when they
    // fill Modifiers by position.
    services.heldKeys = [] { return kom::browse::Modifiers{Down(VK_SHIFT), Down(VK_CONTROL), Down(VK_MENU)}; };
    services.choose = ChooseInTaskDialog;
    return services;
}

// Builds the whole window before it returns. CreateWindowExW sends WM_NCCREATE and WM_CREATE while
// it runs, so handle_, state_ and the controls are set by WindowProc and CreateControls during
// that call, not after it. The pointer passed as its last argument is how WindowProc finds this
// object.
TfrmView::TfrmView(HINSTANCE instance, TServices services)
    : instance_(instance), services_(std::move(services))
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterWindowClass(instance, &TfrmView::WindowProc);
    HWND window = CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, L"komview", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 1180, 680, nullptr, nullptr, instance, this);
    if (window == nullptr)
        throw std::runtime_error(kom::Fill(_("the window cannot be created: {0}"), {kom::WindowsReason(GetLastError())}));
    // The methods use list_ without asking whether it is there, so a window without it is given up
    // here.
    if (list_ == nullptr) {
        DestroyWindow(window);
        throw std::runtime_error(_("the window's controls cannot be created"));
    }
    RemoveDeadWindowFolders();   // of windows that were killed
}

// The order counts: the window goes first, while state_ still exists for messages sent during its
// destruction, then state_, then the fonts, which controls do not own and which must outlast them.
// If the user closed the window already, handle_ is null and the first step is left out.
TfrmView::~TfrmView()
{
    if (handle_ != nullptr) {
        // Keeps WM_DESTROY from posting the quit message: an object being destroyed does not mean
        // that the program is to end.
        destroying_ = true;
        DestroyWindow(handle_);
    }
    state_.reset();   // stops its workers, removes the private folder
    for (HFONT* font : {&font_, &fixedFont_})
        if (*font != nullptr)
            DeleteObject(std::exchange(*font, nullptr));
}

// The focus goes to the list because the frame handles no keys itself; they are caught by
// ChildProc in the controls.
void TfrmView::Show(int showCommand)
{
    ShowWindow(handle_, showCommand);
    UpdateWindow(handle_);
    SetFocus(list_);
}

// The path waits in pendingOpen_ and the message only says that it is there. Called twice before
// the loop runs, for a and then b, the first message opens b and the second finds an empty path,
// on which Open returns.
void TfrmView::OpenLater(std::filesystem::path archive)
{
    pendingOpen_ = std::move(archive);
    PostMessageW(handle_, kOpenMessage, 0, 0);
}

// Ties the window to its object. Windows sends at least one message, WM_GETMINMAXINFO, before
// WM_NCCREATE, when no pointer is stored yet; such messages go to the default procedure.
LRESULT CALLBACK TfrmView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TfrmView*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->handle_ = window;
    }
    auto* self = reinterpret_cast<TfrmView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    // The last message a window gets. Both links are cut here, so the destructor does not destroy
    // a window that is already gone and nothing reaches the object through a dead handle.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->handle_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

// The list's and the filter's keys reach the window first: the same keys
// wherever the focus is, and typing into the list goes to the filter.
LRESULT CALLBACK TfrmView::ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR data)
{
    auto* self = reinterpret_cast<TfrmView*>(data);
    switch (message) {
    case WM_GETDLGCODE:
        // Where the message loop uses IsDialogMessage, this answer leaves Enter, Esc, Tab and the
        // arrows to the control, so they arrive below as key presses.
        return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    // Presses with Alt held come as WM_SYSKEYDOWN. What HandleKey does not take goes on to the
    // control and the system as usual.
    case WM_SYSKEYDOWN:
        if (self->HandleKey(window, static_cast<UINT>(wParam)))
            return 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // False means the press was on no row, and the list then handles it itself.
        if (window == self->list_ && self->HandleListMouse(message, wParam, lParam))
            return 0;
        break;
    case WM_CHAR:
        // Control characters were keys above; what is typed into the list
        // goes on in the filter.
        if (wParam < 0x20 || wParam == 0x7F)
            return 0;
        if (window == self->list_) {
            SetFocus(self->filter_);
            // The caret is put at the end first, so that the character is added to the filter's
            // text; a selection left there would be replaced by it. The character sent on passes
            // through this procedure again, now for the filter, and the edit control's EN_CHANGE
            // then filters the rows.
            const int end = GetWindowTextLengthW(self->filter_);
            SendMessageW(self->filter_, EM_SETSEL, end, end);
            SendMessageW(self->filter_, WM_CHAR, wParam, lParam);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT TfrmView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        try {
            // An exception must not pass through the system's call into this procedure. Answering
            // -1 makes CreateWindowExW return null, and the constructor throws from there.
            CreateControls();
        } catch (const std::exception&) {
            return -1;
        }
        return 0;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = POINT{520, 320};
        return 0;
    }
    case WM_NOTIFY:
        return HandleNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // SetWindowTextW raises EN_CHANGE just as typing does; the flag marks changes made by
        // Open, so that they do not filter. The choice box needs no such test, as CB_SETCURSEL
        // sends no CBN_SELCHANGE.
        if (id == kFilterId && code == EN_CHANGE && !updatingFilter_)
            FilterChanged();
        else if (id == kShowId && code == CBN_SELCHANGE)
            FilterChanged();
        else if (id == kExtractId && code == BN_CLICKED)
            Extract();
        else if (id == kCancelId && code == BN_CLICKED)
            Cancel();
        else if (id == kWriteBackId && code == BN_CLICKED)
            WriteBack();
        else if (id == kDiscardId && code == BN_CLICKED)
            DiscardEdits();
        else if (id == kReopenId && code == BN_CLICKED)
            Reopen();
        else if (id == kSaveElsewhereId && code == BN_CLICKED)
            SaveElsewhere();
        else if (id == kUpdateId && code == BN_CLICKED)
            UpdateFromComparison();
        else if (id == kEndCompareId && code == BN_CLICKED)
            ShowComparison(std::nullopt);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        // The bar stands out from the window as a note does.
        if (reinterpret_cast<HWND>(lParam) == barText_) {
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_INFOBK));
            SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_INFOTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
        }
        break;
    case WM_DRAWITEM:
        if (wParam == kPreviewPictureId) {
            DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_DROPFILES:
        WMDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case kDropMessage:
        // Taken out before the work begins: the drop may ask questions, messages are handled while
        // a dialog is open, and a further drop can then store its own paths without touching
        // these.
        DropFiles(std::exchange(pendingDrop_, {}));
        return 0;
    case kOpenMessage:
        Open(std::exchange(pendingOpen_, {}));
        return 0;
    case kRenameAgainMessage:
        // The cell is opened from a posted message because the list is still closing the old one
        // while it sends LVN_ENDLABELEDITW. The entry's row is looked up afresh, since sorting or
        // filtering may have moved it. The refused text is put back and selected whole, ready to
        // be typed over.
        if (renaming_) {
            if (const std::optional<std::size_t> row = Model().RowOfEntry(*renaming_)) {
                HWND edit = ListView_EditLabel(list_, static_cast<int>(*row));
                if (edit != nullptr) {
                    SetWindowTextW(edit, renameTyped_.c_str());
                    SendMessageW(edit, EM_SETSEL, 0, -1);
                }
            }
        }
        return 0;
    case WM_TIMER:
        if (wParam == kWatchTimer) {
            WatchTick();
        } else if (wParam == kTipTimer) {
            // Windows timers repeat until they are stopped, and the note needs hiding just once.
            KillTimer(handle_, kTipTimer);
            SendMessageW(cellTip_, TTM_TRACKACTIVATE, FALSE, 0);
        }
        return 0;
    case kWakeMessage:
        // Both questions are asked on every wake-up, since it does not say who sent it. The status
        // line is refreshed even when neither has news, which keeps the Cancel button in step with
        // the work.
        if (state_->Arrived()) {
            InvalidateRect(list_, nullptr, FALSE);
            Refresh();
        }
        if (state_->PreviewArrived())
            ShowPreview();
        RefreshStatus();
        return 0;
    case WM_CLOSE:
        // The window goes only when no edits hold it back. If the user chooses to write them back,
        // this close is dropped and WriteBack posts another at its end.
        if (MayLeaveEdits(true))
            DestroyWindow(handle_);
        return 0;
    case WM_DESTROY:
        if (!destroying_)
            PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

// Runs inside WM_CREATE, with handle_ already set. state_ has to come first: its wake-up needs the
// handle, and the controls below take their texts from the model. A failure anywhere throws and
// gives up the window.
void TfrmView::CreateControls()
{
    font_ = MessageFont();
    fixedFont_ = FixedFont();
    HWND window = handle_;
    state_ = std::make_unique<TViewState>(kom::ui::win32::PostedWake(window, kWakeMessage));

    filter_ = Child(handle_, instance_, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kFilterId, WS_EX_CLIENTEDGE);
    SendMessageW(filter_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(Wide(_("Filter (Ctrl+F)")).c_str()));
    show_ = Child(handle_, instance_, WC_COMBOBOXW, L"", WS_TABSTOP | CBS_DROPDOWNLIST, kShowId);
    // In the order of kom::browse::Show.
    SendMessageW(show_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(_("All entries")).c_str()));
    // These two stay at positions 0 and 1. RefreshShowChoices adds the choice for differing rows
    // at 2, and FilterChanged reads the same numbers.
    SendMessageW(show_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(_("Damaged only")).c_str()));
    SendMessageW(show_, CB_SETCURSEL, 0, 0);
    extractButton_ = Child(handle_, instance_, L"BUTTON", Wide(_("Extract… (Ctrl+E)")), WS_TABSTOP | BS_PUSHBUTTON,
                           kExtractId);
    cancelButton_ =
        Child(handle_, instance_, L"BUTTON", Wide(_("Cancel (Esc)")), WS_TABSTOP | BS_PUSHBUTTON, kCancelId);
    // RefreshStatus enables it for as long as the model has work running.
    EnableWindow(cancelButton_, FALSE);

    // The bar above the list: hidden while there is nothing to say.
    barText_ = Child(handle_, instance_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS | SS_SUNKEN,
                     kBarTextId);
    writeBackButton_ =
        Child(handle_, instance_, L"BUTTON", Wide(kom::browse::BarButtonLabel(kom::browse::BarButton::WriteBack)),
              WS_TABSTOP | BS_PUSHBUTTON, kWriteBackId);
    discardButton_ =
        Child(handle_, instance_, L"BUTTON", Wide(kom::browse::BarButtonLabel(kom::browse::BarButton::Discard)),
              WS_TABSTOP | BS_PUSHBUTTON, kDiscardId);
    reopenButton_ =
        Child(handle_, instance_, L"BUTTON", Wide(kom::browse::BarButtonLabel(kom::browse::BarButton::Reopen)),
              WS_TABSTOP | BS_PUSHBUTTON, kReopenId);
    saveElsewhereButton_ =
        Child(handle_, instance_, L"BUTTON", Wide(kom::browse::BarButtonLabel(kom::browse::BarButton::SaveElsewhere)),
              WS_TABSTOP | BS_PUSHBUTTON, kSaveElsewhereId);
    updateButton_ =
        Child(handle_, instance_, L"BUTTON", Wide(kom::browse::BarButtonLabel(kom::browse::BarButton::Update)),
              WS_TABSTOP | BS_PUSHBUTTON, kUpdateId);
    endCompareButton_ =
        Child(handle_, instance_, L"BUTTON", Wide(kom::browse::BarButtonLabel(kom::browse::BarButton::EndComparison)),
              WS_TABSTOP | BS_PUSHBUTTON, kEndCompareId);
    for (HWND control : {barText_, writeBackButton_, discardButton_, reopenButton_, saveElsewhereButton_, updateButton_,
                         endCompareButton_})
        ShowWindow(control, SW_HIDE);

    // With LVS_OWNERDATA the list stores no rows and asks for each text through LVN_GETDISPINFOW,
    // so its row count must be kept right by Refresh. LVS_SHOWSELALWAYS keeps the selection
    // visible while the focus is in the filter. LVS_EDITLABELS is needed for F2, and HandleNotify
    // turns down other label edits.
    list_ = Child(handle_, instance_, WC_LISTVIEWW, L"",
                  WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_EDITLABELS, kListId,
                  WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP);
    // One width in pixels per column, in the order of kom::browse::Column. Further columns without
    // a number here would get width 0, so a new column needs its width too.
    const int widths[kom::browse::kColumnCount] = {220, 80, 80, 60, 130, 110};
    for (int i = 0; i < static_cast<int>(kom::browse::kColumnCount); ++i) {
        const auto which = static_cast<kom::browse::Column>(i);
        std::wstring title = Wide(kom::browse::ColumnTitle(which));
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = kom::browse::IsNumberColumn(which) ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = widths[i];
        column.pszText = title.data();
        column.iSubItem = i;
        ListView_InsertColumn(list_, i, &column);
    }

    previewTitle_ = Child(handle_, instance_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kPreviewTitleId);
    previewText_ = Child(handle_, instance_, L"EDIT", L"",
                         WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                             ES_AUTOHSCROLL | ES_NOHIDESEL,
                         kPreviewTextId, WS_EX_CLIENTEDGE);
    SendMessageW(previewText_, EM_SETLIMITTEXT, 0, 0);   // as much as the preview holds
    previewPicture_ = Child(handle_, instance_, L"STATIC", L"", SS_OWNERDRAW, kPreviewPictureId, WS_EX_CLIENTEDGE);
    ShowWindow(previewPicture_, SW_HIDE);
    // Lies in the same place as the list; Refresh shows one of the two, depending on whether an
    // archive is open.
    empty_ = Child(handle_, instance_, L"STATIC", Wide(Model().EmptyText()),
                   SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, kEmptyId);
    status_ = Child(handle_, instance_, STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP, kStatusId);

    // The note beside F2's cell: a balloon placed where the cell is.
    cellTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_BALLOON,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                               instance_, nullptr);
    // A missing balloon does not stop the window: ShowBesideCell then leaves its text to the
    // status line alone.
    if (cellTip_ != nullptr) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // Tracking means that the mouse neither shows nor hides the note; the code does both. The
        // tool is known by the pair of hwnd and uId below, and ShowBesideCell has to give the same
        // pair to reach it.
        tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
        tool.hwnd = handle_;
        tool.uId = reinterpret_cast<UINT_PTR>(list_);
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(cellTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        // Setting a width also lets the tooltip break long notes over several lines.
        SendMessageW(cellTip_, TTM_SETMAXTIPWIDTH, 0, 480);
    }

    for (HWND control : {filter_, show_, extractButton_, cancelButton_, list_, previewTitle_, previewText_, empty_,
                         status_, barText_, writeBackButton_, discardButton_, reopenButton_, saveElsewhereButton_,
                         updateButton_, endCompareButton_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // After the loop, which gave this control the message font as well; the later setting stands.
    SendMessageW(previewText_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), FALSE);
    // A control's keys reach HandleKey only if it is in this loop, so a new control that is to
    // obey the window's keys belongs here.
    for (HWND control : {list_, filter_, show_, extractButton_, cancelButton_, previewText_})
        SetWindowSubclass(control, &TfrmView::ChildProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    DragAcceptFiles(handle_, TRUE);
    SetTimer(handle_, kWatchTimer, kWatchMilliseconds, nullptr);
    Refresh();
}

// Places the controls from the client size, top to bottom: the filter row, the bar when shown,
// then list and preview side by side. At a client width of 1164 the filter is 688 wide and ends at
// 694, the choice box starts at 700, the two buttons at 846 and 1002, and the last ends at 1152.
void TfrmView::Layout()
{
    RECT client{};
    GetClientRect(handle_, &client);
    // The status bar places itself when it gets WM_SIZE, so it is told first and measured
    // afterwards; its height depends on its font.
    SendMessageW(status_, WM_SIZE, 0, 0);
    RECT statusBox{};
    GetWindowRect(status_, &statusBox);
    const int statusHeight = statusBox.bottom - statusBox.top;
    const int margin = 6;
    const int row = 24;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top - statusHeight;
    const int buttons = 150;
    MoveWindow(filter_, margin, margin, std::max(80, width - 4 * margin - 140 - 2 * buttons - 2 * margin), row, TRUE);
    const int showLeft = width - 3 * margin - 2 * buttons - 140 - margin;
    // For a drop-down box the height includes the opened list, hence 200 in a row of 24.
    MoveWindow(show_, showLeft, margin, 140, 200, TRUE);
    MoveWindow(extractButton_, showLeft + 140 + margin, margin, buttons, row, TRUE);
    MoveWindow(cancelButton_, showLeft + 140 + 2 * margin + buttons, margin, buttons, row, TRUE);
    int top = 2 * margin + row;
    if (barShown_) {
        // The bar's buttons from the right, its text in the room left.
        int right = width - margin;
        // Listed from right to left, so the write back button stands leftmost on screen. A hidden
        // button takes no room, and the text gets what remains, down to a width of 0.
        for (HWND button : {endCompareButton_, updateButton_, saveElsewhereButton_, reopenButton_, discardButton_,
                            writeBackButton_}) {
            if (!IsWindowVisible(button))
                continue;
            // An estimate of 8 pixels a character and 24 for the edges, at least 100: a label of 6
            // characters would need 72 and gets 100, one of 20 gets 184.
            const int buttonWidth = std::max(100, static_cast<int>(WindowText(button).size()) * 8 + 24);
            right -= buttonWidth;
            MoveWindow(button, right, top, buttonWidth, row, TRUE);
            right -= margin;
        }
        MoveWindow(barText_, margin, top, std::max(0, right - margin), row, TRUE);
        top += row + margin;
    }
    // The list takes 62 percent of the width without its three margins: at 1164 that is 1146 * 62
    // / 100 = 710, so the preview starts at 722 and is 436 wide.
    const int listWidth = (width - 3 * margin) * 62 / 100;
    const int bodyHeight = std::max(0, height - top - margin);
    MoveWindow(list_, margin, top, listWidth, bodyHeight, TRUE);
    MoveWindow(empty_, margin, top, listWidth, bodyHeight, TRUE);
    const int previewLeft = 2 * margin + listWidth;
    const int previewWidth = std::max(0, width - previewLeft - margin);
    MoveWindow(previewTitle_, previewLeft, top, previewWidth, 18, TRUE);
    // Text and picture share one place under the title; ShowPreview decides which is visible.
    MoveWindow(previewText_, previewLeft, top + 20, previewWidth, std::max(0, bodyHeight - 20), TRUE);
    MoveWindow(previewPicture_, previewLeft, top + 20, previewWidth, std::max(0, bodyHeight - 20), TRUE);
}

LRESULT TfrmView::HandleNotify(const NMHDR& header)
{
    if (header.hwndFrom != list_)
        return 0;
    switch (header.code) {
    case LVN_GETDISPINFOW: {
        auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
        // The list may ask for other things than text, and its buffer size counts the closing
        // null: of 260 places 259 can hold characters, and a longer text is cut. The copy is made
        // at once because the reference from CellText holds only until the next call.
        if ((info.item.mask & LVIF_TEXT) != 0 && info.item.cchTextMax > 0) {
            const std::wstring& text = state_->CellText(static_cast<std::size_t>(info.item.iItem), info.item.iSubItem);
            const std::size_t room = static_cast<std::size_t>(info.item.cchTextMax) - 1;
            const std::size_t copied = std::min(room, text.size());
            std::wmemcpy(info.item.pszText, text.data(), copied);
            info.item.pszText[copied] = L'\0';
        }
        return 0;
    }
    case LVN_BEGINLABELEDITW:
        // Only F2 edits a name, never a click.
        return renaming_ ? FALSE : TRUE;
    case LVN_ENDLABELEDITW:
        return EndRename(reinterpret_cast<const NMLVDISPINFOW&>(header)) ? TRUE : FALSE;
    case LVN_ODCACHEHINT:
        // Every cell is drawn from the model's index directly: nothing to gather.
        return 0;
    // A list that holds no texts cannot search them and asks its owner. A start below 0 is taken
    // as the first row, and -1 answers that nothing was found.
    case LVN_ODFINDITEMW: {
        const auto& find = reinterpret_cast<const NMLVFINDITEMW&>(header);
        if ((find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) == 0 || find.lvfi.psz == nullptr)
            return -1;
        return state_->FindRow(find.lvfi.psz, static_cast<std::size_t>(std::max(0, find.iStart)),
                               (find.lvfi.flags & LVFI_WRAP) != 0);
    }
    case LVN_COLUMNCLICK: {
        const auto& view = reinterpret_cast<const NMLISTVIEW&>(header);
        Model().ClickHeader(static_cast<kom::browse::Column>(view.iSubItem));
        Refresh();
        return 0;
    }
    default:
        return 0;
    }
}

namespace {

// Translates Windows key codes into the model's keys; for letters the code is the capital letter
// itself. A letter arrives here with or without Ctrl, and ActionFor decides by the modifiers what
// it means. A key that is not listed stays with the control.
std::optional<kom::browse::Key> KeyOf(UINT key)
{
    using kom::browse::Key;
    switch (key) {
    case VK_UP: return Key::Up;
    case VK_DOWN: return Key::Down;
    case VK_PRIOR: return Key::PageUp;
    case VK_NEXT: return Key::PageDown;
    case VK_HOME: return Key::Home;
    case VK_END: return Key::End;
    case VK_RETURN: return Key::Enter;
    case VK_ESCAPE: return Key::Escape;
    case VK_DELETE: return Key::Delete;
    case VK_F2: return Key::F2;
    case VK_F4: return Key::F4;
    case VK_F5: return Key::F5;
    case 'A': return Key::A;
    case 'C': return Key::C;
    case 'D': return Key::D;
    case 'E': return Key::E;
    case 'F': return Key::F;
    case 'S': return Key::S;
    case 'W': return Key::W;
    default: return std::nullopt;
    }
}

} // namespace

kom::browse::BrowseModel& TfrmView::Model()
{
    return state_->Model();
}

// Returns true when the key is used up. The control it came from matters: the filter and the
// preview text keep the keys they need for editing and reading, and the rest work alike wherever
// the focus is.
bool TfrmView::HandleKey(HWND from, UINT key)
{
    using kom::browse::Action;
    const std::optional<kom::browse::Key> known = KeyOf(key);
    if (!known)
        return false;
    const kom::browse::Modifiers modifiers = services_.heldKeys();
    const Action action = kom::browse::ActionFor(*known, modifiers);
    // In the filter field its own editing keys stay its own.
    if (from == filter_) {
        if (action == Action::SelectAll || action == Action::CopyNames || action == Action::MoveHome ||
            action == Action::MoveEnd || action == Action::Delete || action == Action::Rename)
            return false;
        // The row is clicked without modifiers, so it alone is selected, and opened as from the
        // list. With no rows Enter does nothing but is still used up.
        if (action == Action::Open) {
            // Enter opens the first row shown.
            if (Model().RowCount() > 0) {
                Model().Click(0, {});
                SyncSelection();
                OpenFocused();
            }
            return true;
        }
        // The other moves leave the filter for the list. The second call names the list as the
        // sender, so it passes this block by and cannot repeat itself.
        if (kom::browse::IsMove(action)) {
            SetFocus(list_);
            return HandleKey(list_, key);
        }
    }
    if (from == previewText_ && (action == Action::CopyNames || action == Action::SelectAll ||
                                 action == Action::Delete || kom::browse::IsMove(action)))
        return false;
    if (kom::browse::IsMove(action)) {
        // A very low list can hold no full row and report 0, on which paging would not move at
        // all.
        const int page = std::max(1, ListView_GetCountPerPage(list_));
        Model().Move(action, modifiers, static_cast<std::size_t>(page));
        SyncSelection();
        return true;
    }
    switch (action) {
    case Action::Open:
        OpenFocused();
        return true;
    case Action::Extract:
        Extract();
        return true;
    case Action::FocusFilter:
        SetFocus(filter_);
        SendMessageW(filter_, EM_SETSEL, 0, -1);
        return true;
    case Action::SelectAll:
        Model().SelectAll();
        SyncSelection();
        return true;
    case Action::CopyNames:
        CopyNames();
        return true;
    case Action::CheckAgain:
        Model().StartCheck();
        Refresh();
        return true;
    case Action::CancelOrClear:
        Cancel();
        return true;
    case Action::Close:
        // Posted, not sent: this code runs inside a child control's procedure, and closing at once
        // would destroy that control under it.
        PostMessageW(handle_, WM_CLOSE, 0, 0);
        return true;
    case Action::Delete:
        DeleteSelected();
        return true;
    case Action::Rename:
        BeginRename();
        return true;
    case Action::WriteBack:
        // The saves in programs first; with none, a comparison's write back.
        if (state_->Compared() && (state_->Pending() == nullptr || state_->Pending()->ChangedCount() == 0))
            UpdateFromComparison();
        else
            WriteBack();
        return true;
    case Action::Compare:
        Compare();
        return true;
    default:
        return false;
    }
}

// A press in the list: the model's click; a press on a selected row that
// turns into a drag keeps the whole selection and drags it.
bool TfrmView::HandleListMouse(UINT message, WPARAM wParam, LPARAM lParam)
{
    LVHITTESTINFO hit{};
    hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const int row = ListView_HitTest(list_, &hit);
    // The list would take the focus itself on a press, but its own handling is left out whenever
    // this method returns true.
    SetFocus(list_);
    if (row < 0 || (hit.flags & LVHT_ONITEM) == 0)
        return false;   // the list's own: its scroll bars, the empty space
    const auto at = static_cast<std::size_t>(row);
    if (at >= Model().RowCount())
        return true;   // a comparison's A row: no entry of the archive
    if (message == WM_LBUTTONDBLCLK) {
        Model().Click(at, {});
        SyncSelection();
        OpenFocused();
        return true;
    }
    // A click's own Ctrl and Shift, as the message says.
    const kom::browse::Modifiers modifiers{(wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0, false};
    // On a selected row the click has to wait, because clicking at once would reduce the selection
    // to this row before a drag could take it along. DragDetect follows the mouse until it moves
    // far enough or the button goes up; without a drag the ordinary click follows below. A row not
    // yet selected is only selected by this press.
    if (Model().IsSelected(at) && !modifiers.ctrl && !modifiers.shift) {
        POINT screen = hit.pt;
        ClientToScreen(list_, &screen);
        if (DragDetect(list_, screen)) {
            BeginDrag();
            return true;
        }
    }
    Model().Click(at, modifiers);
    SyncSelection();
    return true;
}

void TfrmView::WMDropFiles(HDROP drop)
{
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::filesystem::path> paths;
    for (UINT i = 0; i < count; ++i) {
        // The length leaves out the closing null, so the buffer has one place more, and the second
        // call returns how many characters were really copied.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring text(length + 1, L'\0');
        text.resize(DragQueryFileW(drop, i, text.data(), length + 1));
        if (!text.empty())
            paths.emplace_back(text);
    }
    // Frees the handle, so it has to come after the last query. The paths are copies and live on.
    DragFinish(drop);
    // The shell waits for the drop's handler: the work goes on after it.
    pendingDrop_ = std::move(paths);
    PostMessageW(handle_, kDropMessage, 0, 0);
}

// Whether an archive is open is asked now, when the posted message is handled, since that decides
// between opening and adding.
void TfrmView::DropFiles(const std::vector<std::filesystem::path>& dropped)
{
    const kom::browse::DropDecision decision = kom::browse::DecideDrop(dropped, Model().IsOpen());
    switch (decision.action) {
    case kom::browse::DropAction::OpenArchive:
        Open(decision.archive);
        break;
    case kom::browse::DropAction::AddFiles:
        AddDropped(dropped);
        break;
    case kom::browse::DropAction::Nothing:
        break;
    }
}

void TfrmView::Open(const std::filesystem::path& archive)
{
    // Choosing to write back also answers false here: the present archive stays open while its
    // edits are written, and the new one has to be opened again afterwards.
    if (archive.empty() || !MayLeaveEdits(false))
        return;
    state_->Unsay();
    // Ended while the old archive is still in the model, because its marks belong to that
    // archive's entries.
    ShowComparison(std::nullopt);
    Model().Open(archive);
    state_->ArchiveOpened();
    // The field is emptied without filtering once more; the refresh below draws the rows.
    updatingFilter_ = true;
    SetWindowTextW(filter_, L"");
    SendMessageW(show_, CB_SETCURSEL, 0, 0);
    updatingFilter_ = false;
    Refresh();
    SyncSelection();
    SetFocus(list_);
    // Asked last, so the question appears over the archive it concerns. The bar is refreshed after
    // it, as edits taken over are then pending.
    TakeOverLeftEdits();
    RefreshBar();
}

// True means that the caller may go on and leave the archive. It is true at once when nothing is
// pending or nothing needs asking, and after the edits are discarded. Writing back answers false,
// because that work ends only later, in a job.
bool TfrmView::MayLeaveEdits(bool closing)
{
    kom::browse::PendingEdits* pending = state_ != nullptr ? state_->Pending() : nullptr;
    if (pending == nullptr)
        return true;
    const std::optional<kom::browse::CloseQuestion> question = kom::browse::QuestionOnClose(*pending);
    if (!question)
        return true;
    std::vector<std::wstring> buttons;
    int defaultButton = 0;
    for (const auto& [answer, label] : question->buttons) {
        // The question names its default by meaning, the dialog wants a position, so it is noted
        // as the buttons are gathered.
        if (answer == question->defaultAnswer)
            defaultButton = static_cast<int>(buttons.size());
        buttons.push_back(Wide(label));
    }
    const int chosen = services_.choose(handle_, Wide(question->text), L"komview", buttons, defaultButton);
    // A dialog closed without a button gives -1, which counts as Cancel, so nothing is lost by
    // Esc.
    const kom::browse::CloseAnswer answer = chosen >= 0 && chosen < static_cast<int>(question->buttons.size())
                                                ? question->buttons[static_cast<std::size_t>(chosen)].first
                                                : kom::browse::CloseAnswer::Cancel;
    switch (answer) {
    case kom::browse::CloseAnswer::WriteBack:
        // The window closes once the write back has written every file.
        closeAfterWriteBack_ = closing;
        WriteBack();
        return false;
    case kom::browse::CloseAnswer::Discard:
        DiscardEdits();
        return true;
    case kom::browse::CloseAnswer::Cancel:
        break;
    }
    return false;
}

void TfrmView::TakeOverLeftEdits()
{
    if (!Model().IsOpen())
        return;
    state_->TakeOverLeftEdits([this](const kom::browse::Question& question) {
        return Ask(question);
    });
}

// In the window's language, its Yes and No included (a message box's are the system's).
bool TfrmView::Ask(const kom::browse::Question& question)
{
    // Position 0 is Yes. No and a closed dialog, which gives -1, both count as a refusal.
    return services_.choose(handle_, Wide(kom::browse::QuestionBody(question)), L"komview",
                            {Wide(kom::browse::YesWord()), Wide(kom::browse::NoWord())},
                            question.defaultYes ? 0 : 1) == 0;
}

// Plans the drop first and writes only after the answers: a busy model, a refusal, a declined
// replacement or a plan with nothing to write each end with a line in the status bar and the
// archive untouched.
void TfrmView::AddDropped(const std::vector<std::filesystem::path>& dropped)
{
    if (!Model().IsOpen())
        return;
    if (Model().JobRunning()) {
        state_->Say(kom::browse::BusyText(kom::browse::Waited::Add));
        RefreshStatus();
        return;
    }
    state_->Unsay();
    kom::browse::DropPlan plan;
    try {
        plan = kom::browse::PlanDrop(*Model().Archive(), Model().ArchivePath(), dropped);
    } catch (const std::exception& error) {
        // A failure in planning is handled like a refusal by the plan, so both are told in one
        // place.
        plan.refusal = error.what();
    }
    if (!plan.refusal.empty()) {
        state_->Say(plan.refusal);
        RefreshStatus();
        return;
    }
    if (const std::optional<kom::browse::Question> question = kom::browse::ReplaceQuestion(plan))
        if (!Ask(*question)) {
            state_->Say(kom::ui::kCancelledText);
            RefreshStatus();
            return;
        }
    // Kept for the end: these notes follow the count of written files, or stand alone when there
    // is nothing to write.
    std::string said = kom::browse::UnchangedText(plan);
    for (const std::string& warning : plan.warnings)
        said += (said.empty() ? "" : " ") + warning;
    if (plan.files.empty()) {
        state_->Say(said);
        RefreshStatus();
        return;
    }
    // The replaced names come before the added ones. ReadAgain selects them all and gives the
    // first the focus, so a drop that replaces b and adds a leaves the focus on b.
    std::vector<std::string> written;
    for (const kom::browse::Replacement& replaced : plan.replaced)
        written.push_back(replaced.name);
    written.insert(written.end(), plan.added.begin(), plan.added.end());
    const std::filesystem::path archive = Model().ArchivePath();
    // Taken before the job starts, together with the path and the plan: the job runs on a worker
    // and uses its own copies, never the model.
    const FileStamp readAs = Model().ReadAs();
    state_->OwnEditRunning(true);
    // Carries the written archive's stamp from the job to its end function. It stays empty if the
    // job throws, and is read only when there was no error.
    auto stamp = std::make_shared<std::optional<FileStamp>>();
    Model().RunJob(
        [archive, plan, readAs, stamp](const OperationOptions& options) {
            *stamp = kom::browse::WriteDrop(archive, plan, readAs, options).stamp;
        },
        [this, written, said, stamp](const kom::browse::JobEnd& end) {
            // Comes first in the end function, so that it happens after success and failure alike;
            // left on, the mark would hide other programs' changes from then on.
            state_->OwnEditRunning(false);
            if (end.error) {
                EditFailed(end.error);
                return;
            }
            ReadAgainAfterEdit(written, *stamp);
            std::string text = kom::Fill(kom::Plural("{0} file written into the archive.",
                                                     "{0} files written into the archive.", written.size()),
                                         {std::to_string(written.size())});
            if (!said.empty())
                text += " " + said;
            // Said after the archive is read again, because SyncSelection, called on the way,
            // clears what was said before.
            state_->Say(text);
            RefreshStatus();
        });
    RefreshStatus();
}

void TfrmView::DeleteSelected()
{
    if (!Model().IsOpen() || Model().SelectedCount() == 0)
        return;
    if (Model().JobRunning()) {
        state_->Say(kom::browse::BusyText(kom::browse::Waited::Delete));
        RefreshStatus();
        return;
    }
    // Taken before the question, and used for both its names and the deletion, so what the user
    // confirms is what goes.
    const std::vector<std::size_t> entries = Model().SelectedEntries();
    std::vector<std::string> names;
    for (const std::size_t entry : entries)
        names.emplace_back(Model().Index()->entries[entry].name);
    const kom::browse::Question question = kom::browse::DeleteQuestion(names);
    if (!Ask(question)) {
        state_->Say(kom::ui::kCancelledText);
        RefreshStatus();
        return;
    }
    const std::filesystem::path archive = Model().ArchivePath();
    const FileStamp readAs = Model().ReadAs();
    state_->OwnEditRunning(true);
    auto stamp = std::make_shared<std::optional<FileStamp>>();
    // Exactly the entries selected, by their numbers in the table as read.
    Model().RunJob(
        [archive, entries, readAs, stamp](const OperationOptions& options) {
            *stamp = kom::browse::WriteDelete(archive, entries, readAs, options).stamp;
        },
        [this, count = names.size(), stamp](const kom::browse::JobEnd& end) {
            state_->OwnEditRunning(false);
            if (end.error) {
                EditFailed(end.error);
                return;
            }
            // With no names given, ReadAgain looks for the old selection by name. The deleted ones
            // are gone, so they match nothing unless another entry bears the same name.
            ReadAgainAfterEdit({}, *stamp);
            state_->Say(kom::Fill(kom::Plural("{0} entry deleted.", "{0} entries deleted.", count),
                                  {std::to_string(count)}));
            RefreshStatus();
        });
    RefreshStatus();
}

void TfrmView::BeginRename()
{
    const std::optional<std::size_t> focus = Model().FocusRow();
    if (!Model().IsOpen() || !focus)
        return;
    if (Model().JobRunning()) {
        state_->Say(kom::browse::BusyText(kom::browse::Waited::Rename));
        RefreshStatus();
        return;
    }
    // Set before the cell is opened: ListView_EditLabel asks through LVN_BEGINLABELEDITW before it
    // returns, and HandleNotify refuses while this is empty. The entry's number is kept, since its
    // row can change. The list needs the focus for the edit to open, and if none opens the mark is
    // taken back so that a later click cannot start one.
    renaming_ = Model().EntryOfRow(*focus);
    SetFocus(list_);
    if (ListView_EditLabel(list_, static_cast<int>(*focus)) == nullptr)
        renaming_.reset();
}

// Enter in F2's cell (or Escape: no text): a name refused keeps the cell
// open on it, its reason beside it; one allowed is written, its warnings
// beside it. Returns what LVN_ENDLABELEDITW returns: never the list's own
// label, as the model holds the names.
bool TfrmView::EndRename(const NMLVDISPINFOW& info)
{
    const std::optional<std::size_t> entry = renaming_;
    if (!entry || info.item.pszText == nullptr || Model().Index() == nullptr) {
        renaming_.reset();
        return false;
    }
    // Copied because the text belongs to the notification and is gone when this returns, while the
    // refused name is needed later.
    const std::wstring typed = info.item.pszText;
    const std::size_t row = static_cast<std::size_t>(info.item.iItem);
    const kom::browse::RenameCheck check =
        kom::browse::CheckRename(*Model().Index(), *entry, kom::Utf8FromPath(std::filesystem::path(typed)));
    if (check.unchanged) {
        renaming_.reset();
        return false;
    }
    if (!check.MayWrite()) {
        ShowBesideCell(row, check.Note());
        renameTyped_ = typed;
        PostMessageW(handle_, kRenameAgainMessage, 0, 0);   // renaming_ stays
        return false;
    }
    // The rename is settled, so the cell closes for good. Both names are copied out, as the job
    // runs on and the table is replaced after it.
    renaming_.reset();
    const std::string oldName(Model().Index()->entries[*entry].name);
    const std::string newName = kom::Utf8FromPath(std::filesystem::path(typed));
    const std::string note = check.Note();
    if (!note.empty())
        ShowBesideCell(row, note);
    const std::filesystem::path archive = Model().ArchivePath();
    const FileStamp readAs = Model().ReadAs();
    state_->OwnEditRunning(true);
    auto stamp = std::make_shared<std::optional<FileStamp>>();
    Model().RunJob(
        [archive, oldName, newName, readAs, stamp](const OperationOptions& options) {
            *stamp = kom::browse::WriteRename(archive, oldName, newName, readAs, options);
        },
        [this, newName, note, stamp](const kom::browse::JobEnd& end) {
            state_->OwnEditRunning(false);
            if (end.error) {
                EditFailed(end.error);
                return;
            }
            // The entry is found under its new name, selected and focused. Its warning is said
            // once more, because reading again clears the status line.
            ReadAgainAfterEdit({newName}, *stamp);
            if (!note.empty())
                state_->Say(note);
            RefreshStatus();
        });
    RefreshStatus();
    return false;
}

void TfrmView::ShowBesideCell(std::size_t row, const std::string& text)
{
    state_->Say(text);   // the status line keeps it after the balloon goes
    RefreshStatus();
    // The status line has the text by now, so without a balloon nothing is lost.
    if (cellTip_ == nullptr)
        return;
    const std::wstring wide = Wide(text);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // This pair has to match the one given in CreateControls; the tooltip knows its tool by it.
    // The text only needs to last through the call that sets it.
    tool.hwnd = handle_;
    tool.uId = reinterpret_cast<UINT_PTR>(list_);
    tool.lpszText = const_cast<wchar_t*>(wide.c_str());
    SendMessageW(cellTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    RECT cell{};
    ListView_GetItemRect(list_, static_cast<int>(row), &cell, LVIR_LABEL);
    // Just under the name and 8 pixels in from its left edge. A tracking tooltip takes screen
    // coordinates, hence the conversion.
    POINT below{cell.left + 8, cell.bottom};
    ClientToScreen(list_, &below);
    SendMessageW(cellTip_, TTM_TRACKPOSITION, 0, MAKELPARAM(below.x, below.y));
    SendMessageW(cellTip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    SetTimer(handle_, kTipTimer, kTipMilliseconds, nullptr);
}

// The shared end of edits that failed. The table is not read again, so rows and selection stay as
// they were, and the reason is not cleared by a new selection.
void TfrmView::EditFailed(const std::exception_ptr& error)
{
    state_->Say(ErrorText(error));
    // Refused because another program changed the archive: the bar says so.
    if (kom::browse::PendingEdits* pending = state_->Pending())
        pending->CheckArchive();
    RefreshBar();
    RefreshStatus();
}

void TfrmView::ReadAgainAfterEdit(const std::vector<std::string>& rewritten, const std::optional<FileStamp>& written)
{
    ReadAgain(rewritten, true, written);
}

// Loads the archive again and puts the view back as it was: filter, choice, sorting, selection and
// focus. Rows and entry numbers may all differ afterwards, so entries are remembered by name, and
// the names are copied because the table they come from is replaced.
void TfrmView::ReadAgain(const std::vector<std::string>& rewritten, bool ownEdit,
                         const std::optional<FileStamp>& written)
{
    // Its marks are by entry number, which an edit changes.
    ShowComparison(std::nullopt);
    // The edit's rows: its entries selected, the first focused; without
    // them the selection as it was, by name.
    std::vector<std::string> keep = rewritten;
    std::optional<std::string> focus;
    if (Model().Index() != nullptr) {
        if (const std::optional<std::size_t> row = Model().FocusRow())
            focus = std::string(Model().Index()->entries[Model().EntryOfRow(*row)].name);
        if (keep.empty())
            for (const std::size_t entry : Model().SelectedEntries())
                keep.emplace_back(Model().Index()->entries[entry].name);
    }
    // After an edit the focus goes to what it wrote, ahead of the entry that had it before.
    if (!rewritten.empty())
        focus = rewritten.front();
    // Opening starts the model afresh, so these are saved before it and set again after it.
    const std::string filter = Model().FilterText();
    const kom::browse::Show show = Model().ShowChoice();
    const std::optional<kom::browse::Column> sort = Model().SortColumn();
    const bool reversed = Model().SortReversed();

    const std::filesystem::path archive = Model().ArchivePath();   // Open clears the model's own
    // An edit of our own: only what it rewrote is checked again, and the
    // window's stamp is the one the edit reported of the archive it wrote.
    if (ownEdit ? Model().ReadAgain(rewritten, written) : Model().Open(archive)) {
        // Set before the rows are searched, since RowCount and EntryOfRow speak of the rows as
        // filtered and sorted. If the reading failed this is left out, and the steps after the
        // block still bring the window in line with the model.
        Model().SetFilter(filter);
        Model().SetShow(show);
        Model().SortBy(sort, reversed);
        const std::set<std::string> names(keep.begin(), keep.end());
        std::vector<std::size_t> rows;
        std::optional<std::size_t> focusRow;
        for (std::size_t row = 0; row < Model().RowCount(); ++row) {
            const std::string_view name = Model().Index()->entries[Model().EntryOfRow(row)].name;
            // Of several entries with the focused name the first takes the focus, and the others
            // join the selection if they were to be kept. With a and b to keep, a focused and the
            // rows in the order b, a, row 0 is clicked plainly and then row 1 with Ctrl: both are
            // selected and the focus is on a.
            if (focus && name == *focus && !focusRow)
                focusRow = row;
            else if (names.count(std::string(name)) != 0)
                rows.push_back(row);
        }
        // Ctrl adds each row to the first; the focus row comes last, so that it has the focus.
        bool first = true;
        for (const std::size_t row : rows) {
            Model().Click(row, first ? kom::browse::Modifiers{} : kom::browse::Modifiers{false, true, false});
            first = false;
        }
        if (focusRow)
            Model().Click(*focusRow, first ? kom::browse::Modifiers{} : kom::browse::Modifiers{false, true, false});
    }
    // The opened files are judged before the bar is refreshed, which shows the outcome.
    state_->ArchiveReread(rewritten, ownEdit);
    Refresh();
    SyncSelection();
    RefreshBar();
}

// Brings title, rows and status in line with the model. It may call SyncSelection, which does not
// call back, so the two cannot run in circles.
void TfrmView::Refresh()
{
    SetWindowTextW(handle_, Wide(kom::browse::TitleWithEdits(Model(), state_->Pending())).c_str());
    const bool opened = Model().IsOpen();
    if (!opened)
        SetWindowTextW(empty_, Wide(Model().EmptyText()).c_str());
    // SW_SHOWNA shows a control without activating it, so the focus stays where it is.
    ShowWindow(empty_, opened ? SW_HIDE : SW_SHOWNA);
    ShowWindow(list_, opened ? SW_SHOWNA : SW_HIDE);
    const int rows = static_cast<int>(state_->ListRows());
    // The count is set only when it changed, and without scrolling, so news from a running check
    // does not move the view. The list keeps selection by row number, which a new count can make
    // wrong, so it is copied from the model again.
    if (ListView_GetItemCount(list_) != rows) {
        ListView_SetItemCountEx(list_, rows, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
        SyncSelection();
    }
    InvalidateRect(list_, nullptr, FALSE);
    RefreshStatus();
}

void TfrmView::RefreshStatus()
{
    EnableWindow(cancelButton_, Model().WorkRunning() ? TRUE : FALSE);
    const std::wstring text = state_->StatusText();
    // Compared first, as this runs often and setting the same text again would make the bar
    // flicker.
    if (text != WindowText(status_))
        SetWindowTextW(status_, text.c_str());
}

// The list view's selection and focus made the model's: the model holds
// them, the list only draws them.
void TfrmView::SyncSelection()
{
    syncing_ = true;
    const std::size_t rows = Model().RowCount();
    // Row -1 stands for the whole list: everything is cleared first, then the model's rows are
    // set.
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (rows > 0 && Model().SelectedCount() == rows) {
        ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
    } else if (Model().SelectedCount() > 0) {
        // The search ends with the last selected row: with rows 2, 5 and 9 selected it stops after
        // row 9, however long the list is.
        std::size_t left = Model().SelectedCount();
        for (std::size_t row = 0; row < rows && left > 0; ++row)
            if (Model().IsSelected(row)) {
                ListView_SetItemState(list_, static_cast<int>(row), LVIS_SELECTED, LVIS_SELECTED);
                --left;
            }
    }
    const std::optional<std::size_t> focus = Model().FocusRow();
    if (focus) {
        ListView_SetItemState(list_, static_cast<int>(*focus), LVIS_FOCUSED, LVIS_FOCUSED);
        ListView_EnsureVisible(list_, static_cast<int>(*focus), FALSE);
    }
    syncing_ = false;
    // A click that changes the selection but not the focused row leaves the preview alone, so its
    // decoding is not started over. Without a focus it is asked for every time, which empties the
    // pane.
    if (focus != previewed_ || !focus) {
        previewed_ = focus;
        state_->PreviewFocused();
    }
    // What was said belongs to the state before this change. A method that has something to tell
    // must therefore say it after calling this one.
    state_->Unsay();
    RefreshStatus();
}

// Only decides what is visible. The picture is painted later, when WM_DRAWITEM comes, from the
// bitmap that state_ owns, so no copy is kept here that could outlive it.
void TfrmView::ShowPreview()
{
    const TPreviewShown& shown = state_->PreviewShown();
    SetWindowTextW(previewTitle_, shown.title.c_str());
    const bool picture = shown.bitmap != nullptr;
    SetWindowTextW(previewText_, shown.text.c_str());
    ShowWindow(previewText_, picture ? SW_HIDE : SW_SHOWNA);
    ShowWindow(previewPicture_, picture ? SW_SHOWNA : SW_HIDE);
    InvalidateRect(previewPicture_, nullptr, TRUE);
}

void TfrmView::DrawPicture(const DRAWITEMSTRUCT& item)
{
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOW));
    const TPreviewShown& shown = state_->PreviewShown();
    DrawFitted(item.hDC, item.rcItem, shown.bitmap, shown.width, shown.height);
}

void TfrmView::OpenFocused()
{
    const std::optional<std::size_t> focus = Model().FocusRow();
    if (!focus)
        return;
    if (Model().JobRunning()) {
        state_->Say(kom::browse::BusyText(kom::browse::Waited::Open));
        RefreshStatus();
        return;
    }
    HWND window = handle_;
    // The function is handed over and may run after this method has returned, once the file is
    // written. It uses this object, which owns state_ and so outlasts it.
    state_->OpenRow(*focus, [this, window](const std::filesystem::path& file) { return services_.openFile(window, file); });
    RefreshStatus();
}

void TfrmView::Extract()
{
    if (!Model().IsOpen())
        return;
    if (Model().JobRunning()) {
        state_->Say(kom::browse::BusyText(kom::browse::Waited::Extract));
        RefreshStatus();
        return;
    }
    std::optional<std::filesystem::path> folder;
    // A dialog that fails leaves folder empty, just as a cancelled one does; its reason stays in
    // the status line.
    try {
        folder = services_.chooseFolder(handle_, Wide(_("Extract into this folder")));
    } catch (const std::exception& error) {
        state_->Say(error.what());
    }
    if (folder) {
        HWND window = handle_;
        state_->Extract(*folder, [this, window](const std::wstring& text) {
            // The second button, Cancel, is the default, so pressing Enter without reading does
            // not replace files.
            return services_.ask(window, text, Wide(kom::ui::kOverwriteCaption),
                                 MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK;
        });
    }
    RefreshStatus();
}

// Two names come from the model as "a\nb\n"; the last line end is dropped and a carriage return
// put before the other, which gives "a\r\nb". An empty selection leaves the clipboard as it is.
void TfrmView::CopyNames()
{
    std::string names = Model().NamesToCopy();
    // One a line, as Windows ends lines; no line end after the last.
    if (!names.empty() && names.back() == '\n')
        names.pop_back();
    std::wstring text;
    for (wchar_t c : Wide(names)) {
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    if (!text.empty() && !PutOnClipboard(handle_, text))
        state_->Say(kom::Fill(_("the names cannot be put on the clipboard: {0}"), {kom::WindowsReason(GetLastError())}));
    RefreshStatus();
}

void TfrmView::BeginDrag()
{
    const std::vector<std::size_t> entries = Model().SelectedEntries();
    if (entries.empty())
        return;
    if (Model().JobRunning()) {
        state_->Say(kom::browse::BusyText(kom::browse::Waited::Drag));
        RefreshStatus();
        return;
    }
    // A function is passed instead of files: they are written when DragOut calls it, not here.
    DragOut([this, entries] { return state_->WriteForDrag(entries); });
    RefreshStatus();
}

// Esc does one thing at a time: running work is stopped first, and the filter is cleared only when
// nothing runs. The updatingFilter_ flag is left off on purpose, so that emptying the field
// filters the rows again.
void TfrmView::Cancel()
{
    if (Model().WorkRunning()) {
        Model().CancelWork();
    } else if (GetWindowTextLengthW(filter_) > 0) {
        SetWindowTextW(filter_, L"");   // EN_CHANGE filters again
        SetFocus(list_);
    }
    RefreshStatus();
}

// Writes the files saved in other programs back into the archive. A wish to close the window is
// held in closeAfterWriteBack_ while the job runs and is dropped when the write cannot start or
// fails, so that a later write back does not close the window unasked.
void TfrmView::WriteBack()
{
    kom::browse::PendingEdits* pending = state_->Pending();
    if (pending == nullptr)
        return;
    if (Model().JobRunning()) {
        closeAfterWriteBack_ = false;
        state_->Say(kom::browse::BusyText(kom::browse::Waited::WriteBack));
        RefreshStatus();
        return;
    }
    const std::optional<kom::browse::WriteBackJob> job = pending->PlanWriteBack();
    if (!job || job->files.empty()) {
        closeAfterWriteBack_ = false;
        RefreshBar();   // the archive changed outside: the bar says so
        return;
    }
    auto written = std::make_shared<std::optional<FileStamp>>();
    state_->OwnEditRunning(true);
    // Job and end function each get a copy of the plan, as the job runs on a worker while the
    // pending edits may go on changing.
    Model().RunJob([job = *job, written](const OperationOptions& options) { *written = kom::browse::RunWriteBack(job, options); },
                   [this, job = *job, written](const kom::browse::JobEnd& end) {
                       state_->OwnEditRunning(false);
                       if (end.error) {
                           closeAfterWriteBack_ = false;
                           EditFailed(end.error);
                           return;
                       }
                       // Asked for again instead of using the pointer from the start, which may no
                       // longer hold when the job has ended.
                       kom::browse::PendingEdits* edits = state_->Pending();
                       if (edits == nullptr)
                           return;
                       try {
                           edits->WroteBack(job, *written);
                       } catch (const std::exception& error) {
                           state_->Say(error.what());
                       }
                       // No stamp means that the job ended without reporting an archive written,
                       // so there is nothing to read again and the window stays open.
                       if (!*written) {
                           closeAfterWriteBack_ = false;
                           RefreshBar();
                           RefreshStatus();
                           return;
                       }
                       std::vector<std::string> names;
                       for (const AddedFile& file : job.files)
                           names.push_back(file.name);
                       // After WroteBack, so that the stamp passed on is the one the edits hold
                       // once they know of the write.
                       ReadAgainAfterEdit(names, edits->ReadAs());
                       state_->Say(kom::Fill(kom::Plural("{0} file written back into the archive.",
                                                         "{0} files written back into the archive.", names.size()),
                                             {std::to_string(names.size())}));
                       RefreshStatus();
                       // A file saved again during the write still counts as changed and keeps the
                       // window open. Otherwise the close is posted and passes through
                       // MayLeaveEdits once more.
                       if (closeAfterWriteBack_ && edits->ChangedCount() == 0)
                           PostMessageW(handle_, WM_CLOSE, 0, 0);
                       closeAfterWriteBack_ = false;
                   });
    RefreshStatus();
}

void TfrmView::DiscardEdits()
{
    if (kom::browse::PendingEdits* pending = state_->Pending())
        pending->Discard();
    InvalidateRect(list_, nullptr, FALSE);
    RefreshBar();
}

// 重新打开: the archive as another program left it, every entry checked
// again; the files saved meanwhile are judged against it.
void TfrmView::Reopen()
{
    if (!Model().IsOpen())
        return;
    if (Model().JobRunning()) {
        state_->Say(kom::browse::BusyText(kom::browse::Waited::Reopen));
        RefreshStatus();
        return;
    }
    state_->Unsay();
    // This goes past Open on purpose: no question about pending edits is asked, because they stay
    // pending and the filter and selection are kept.
    ReadAgain({}, false);
}

void TfrmView::SaveElsewhere()
{
    kom::browse::PendingEdits* pending = state_->Pending();
    if (pending == nullptr)
        return;
    // One block covers both the dialog and the saving, so either one's failure ends as a line in
    // the status bar.
    try {
        const std::optional<std::filesystem::path> folder =
            services_.chooseFolder(handle_, Wide(_("Save the modified files into a folder")));
        if (folder) {
            const std::size_t saved = pending->SaveChangedTo(*folder).size();
            state_->Say(kom::Fill(kom::Plural("{0} modified file saved into {1}.", "{0} modified files saved into {1}.",
                                              saved),
                                  {std::to_string(saved), kom::Utf8FromPath(*folder)}));
        }
    } catch (const std::exception& error) {
        state_->Say(error.what());
    }
    RefreshStatus();
}

// Called on every tick of the watch timer, so it draws only when state_ reports a change.
void TfrmView::WatchTick()
{
    if (state_ == nullptr || !state_->Tick())
        return;
    InvalidateRect(list_, nullptr, FALSE);
    RefreshBar();
}

// Shows one line with its buttons: the pending edits come first, the comparison only when they
// have nothing to say. An empty text hides the whole bar.
void TfrmView::RefreshBar()
{
    kom::browse::BarState bar;
    if (kom::browse::PendingEdits* pending = state_->Pending())
        bar = kom::browse::BarOf(*pending);
    // The comparison's line when the edits have nothing to say.
    if (bar.text.empty() && state_->Compared())
        bar = kom::browse::ComparisonBar(*state_->Compared());
    const bool shown = !bar.text.empty();
    const std::wstring text = Wide(bar.text);
    if (text != WindowText(barText_))
        SetWindowTextW(barText_, text.c_str());
    const auto has = [&](kom::browse::BarButton button) {
        return shown && std::find(bar.buttons.begin(), bar.buttons.end(), button) != bar.buttons.end();
    };
    // Layout moves every control, so it runs only when the bar or one of its buttons appeared or
    // went, not for a mere change of text.
    bool moved = shown != barShown_;
    const std::pair<HWND, kom::browse::BarButton> buttons[] = {
        {writeBackButton_, kom::browse::BarButton::WriteBack},
        {discardButton_, kom::browse::BarButton::Discard},
        {reopenButton_, kom::browse::BarButton::Reopen},
        {saveElsewhereButton_, kom::browse::BarButton::SaveElsewhere},
        {updateButton_, kom::browse::BarButton::Update},
        {endCompareButton_, kom::browse::BarButton::EndComparison}};
    for (const auto& [control, button] : buttons) {
        const bool visible = has(button);
        if ((IsWindowVisible(control) != FALSE) != visible) {
            ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
            moved = true;
        }
    }
    ShowWindow(barText_, shown ? SW_SHOWNA : SW_HIDE);
    // Set before Layout, which reads it to decide whether the bar gets a row.
    barShown_ = shown;
    const std::wstring title = Wide(kom::browse::TitleWithEdits(Model(), state_->Pending()));
    if (title != WindowText(handle_))
        SetWindowTextW(handle_, title.c_str());
    if (moved)
        Layout();
}

// Ctrl+D: the archive compared with a chosen folder or archive on a
// worker; the marks as a column, the other side's new names as rows after
// the entries, a choice of the filter for the differing rows.
void TfrmView::Compare()
{
    if (!Model().IsOpen())
        return;
    if (Model().JobRunning()) {
        state_->Say(kom::browse::BusyText(kom::browse::Waited::Compare));
        RefreshStatus();
        return;
    }
    const int chosen = services_.choose(handle_, Wide(kom::browse::CompareChoiceText()), L"komview",
                                        {Wide(kom::browse::CompareFolderLabel()),
                                         Wide(kom::browse::CompareArchiveLabel()), Wide(_("Cancel"))},
                                        0);
    // The third button gives 2 and a closed dialog -1; both leave everything as it is.
    if (chosen != 0 && chosen != 1)
        return;
    std::optional<std::filesystem::path> folder;
    try {
        folder = chosen == 0 ? services_.chooseFolder(handle_, Wide(_("Compare with a folder")))
                             : services_.chooseArchive(handle_, Wide(_("Compare with an archive")));
    } catch (const std::exception& error) {
        state_->Say(error.what());
    }
    if (!folder) {
        RefreshStatus();
        return;
    }
    const std::filesystem::path archive = Model().ArchivePath();
    // The model's table: it stops its job before it lets the table go.
    const ArchiveIndex* index = Model().Index();
    // Filled by the worker and moved out by the end function, which runs only after the job is
    // done, so the two never use it at once.
    auto result = std::make_shared<kom::browse::Comparison>();
    Model().RunJob(
        [archive, index, other = *folder, result](const OperationOptions& options) {
            *result = kom::browse::Compare(archive, *index, other, options);
        },
        [this, result](const kom::browse::JobEnd& end) {
            // Comparing writes nothing, so a failure needs only its reason said; the archive is
            // not checked as after a failed edit.
            if (end.error) {
                state_->Say(ErrorText(end.error));
                RefreshStatus();
                return;
            }
            ShowComparison(std::move(*result));
        });
    RefreshStatus();
}

// The single way in and out of a comparison: it keeps the rows, the choice box, the mark column
// and the bar in step. One comparison can replace another, and the column then stays. Ending one
// that is not there returns at once, so callers need not ask first.
void TfrmView::ShowComparison(std::optional<kom::browse::Comparison> comparison)
{
    const bool had = state_->Compared().has_value();
    if (!comparison && !had)
        return;
    state_->SetComparison(std::move(comparison));
    const bool has = state_->Compared().has_value();
    if (has) {
        Model().SetDiffering(kom::browse::DifferingEntries(*state_->Compared()));
    } else {
        // The choice leaves the differing rows before they are taken away; otherwise the filter
        // would stand on a choice that the box no longer offers.
        if (Model().ShowChoice() == kom::browse::Show::DifferingOnly)
            Model().SetShow(kom::browse::Show::All);
        Model().SetDiffering({});
    }
    RefreshShowChoices();
    if (has && !had) {
        std::wstring title = Wide(kom::browse::MarkColumnTitle());
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = LVCFMT_CENTER;
        column.cx = 44;
        column.pszText = title.data();
        column.iSubItem = kMarkColumn;
        ListView_InsertColumn(list_, kMarkColumn, &column);
        // Shown first, as kom diff prints the mark before the name; the
        // name stays the rows' own column, which F2 edits.
        int order[kMarkColumn + 1];
        // The order array lists columns by their place on screen: with six columns before it the
        // mark is number 6, and the order becomes 6, 0, 1, 2, 3, 4, 5. The column numbers
        // themselves do not change, so CellText still gets the name as column 0.
        order[0] = kMarkColumn;
        for (int i = 0; i < kMarkColumn; ++i)
            order[i + 1] = i;
        ListView_SetColumnOrderArray(list_, kMarkColumn + 1, order);
    } else if (had && !has) {
        ListView_DeleteColumn(list_, kMarkColumn);
    }
    Refresh();
    SyncSelection();
    RefreshBar();
}

void TfrmView::RefreshShowChoices()
{
    // Two choices are always there, so a count above 2 means that the third has been added, and it
    // then stands at position 2.
    const bool offered = SendMessageW(show_, CB_GETCOUNT, 0, 0) > 2;
    const bool wanted = state_->Compared().has_value();
    updatingFilter_ = true;
    if (wanted && !offered) {
        SendMessageW(show_, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(Wide(kom::browse::ShowLabel(kom::browse::Show::DifferingOnly)).c_str()));
    } else if (!wanted && offered) {
        SendMessageW(show_, CB_DELETESTRING, 2, 0);
    }
    // These numbers have to agree with FilterChanged, which turns them back into the model's
    // choice.
    const int choice = Model().ShowChoice() == kom::browse::Show::DamagedOnly    ? 1
                       : Model().ShowChoice() == kom::browse::Show::DifferingOnly ? 2
                                                                                  : 0;
    SendMessageW(show_, CB_SETCURSEL, choice, 0);
    updatingFilter_ = false;
}

// The comparison's write back: kom update of the folder, after the question naming the counts.
void TfrmView::UpdateFromComparison()
{
    const std::optional<kom::browse::Comparison>& compared = state_->Compared();
    if (!compared || !Model().IsOpen())
        return;
    if (Model().JobRunning()) {
        state_->Say(kom::browse::BusyText(kom::browse::Waited::WriteBack));
        RefreshStatus();
        return;
    }
    const std::optional<kom::browse::Question> question = kom::browse::UpdateQuestion(*compared);
    if (!question)
        return;   // the bar offers no write back then
    if (!Ask(*question)) {
        state_->Say(kom::ui::kCancelledText);
        RefreshStatus();
        return;
    }
    // The names the archive will hold anew or changed; deleted ones have no entry left to check or
    // select.
    std::vector<std::string> rewritten;
    for (const Difference& difference : compared->report.differences)
        if (difference.kind != Difference::Kind::Deleted)
            rewritten.push_back(difference.name);
    const std::filesystem::path archive = Model().ArchivePath();
    const FileStamp readAs = Model().ReadAs();
    // The job works on a copy, because the shown comparison can be ended while it runs. For the
    // same reason the end function takes its own copy of the other side's path.
    auto comparison = std::make_shared<kom::browse::Comparison>(*compared);
    state_->OwnEditRunning(true);
    auto stamp = std::make_shared<std::optional<FileStamp>>();
    Model().RunJob(
        [archive, comparison, readAs, stamp](const OperationOptions& options) {
            *stamp = kom::browse::WriteUpdate(archive, *comparison, readAs, options).stamp;
        },
        [this, rewritten, other = compared->other, stamp](const kom::browse::JobEnd& end) {
            state_->OwnEditRunning(false);
            if (end.error) {
                EditFailed(end.error);
                return;
            }
            ShowComparison(std::nullopt);
            ReadAgainAfterEdit(rewritten, *stamp);
            state_->Say(kom::Fill(_("The archive was updated from {0}."), {kom::Utf8FromPath(other)}));
            RefreshStatus();
        });
    RefreshStatus();
}

// Reads both controls whichever of them changed, so the model always gets text and choice
// together. Rows shift under the list's selection, so it is copied from the model again
// afterwards.
void TfrmView::FilterChanged()
{
    Model().SetFilter(kom::Utf8FromPath(std::filesystem::path(WindowText(filter_))));
    const LRESULT choice = SendMessageW(show_, CB_GETCURSEL, 0, 0);
    Model().SetShow(choice == 1   ? kom::browse::Show::DamagedOnly
                    : choice == 2 ? kom::browse::Show::DifferingOnly
                                  : kom::browse::Show::All);
    Refresh();
    SyncSelection();
}

} // namespace kom::view::win32
