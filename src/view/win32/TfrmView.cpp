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

#include "browse/Keys.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <utility>

namespace kom::view::win32 {
namespace {

// Posted by OpenLater, by the workers' wake-ups.
constexpr UINT kOpenMessage = WM_APP + 1;
constexpr UINT kWakeMessage = WM_APP + 2;

constexpr UINT_PTR kSubclassId = 1;

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = TfrmView::kClassName;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error(
            kom::Fill(_("the window class cannot be registered: {0}"), {kom::WindowsReason(GetLastError())}));
}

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

std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The system's message font, as its dialogs use.
HFONT MessageFont()
{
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
    font.lfHeight = -13;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::wcscpy(font.lfFaceName, L"Courier New");
    return CreateFontIndirectW(&font);
}

bool Down(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

TfrmView::TServices TfrmView::SystemServices()
{
    TServices services;
    services.openFile = [](HWND owner, const std::filesystem::path& file) {
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(owner, L"open", file.c_str(), nullptr, file.parent_path().c_str(), SW_SHOWNORMAL));
        return result > 32;
    };
    services.chooseFolder = ChooseFolder;
    services.ask = [](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
        return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
    };
    services.heldKeys = [] { return kom::browse::Modifiers{Down(VK_SHIFT), Down(VK_CONTROL), Down(VK_MENU)}; };
    return services;
}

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
    if (list_ == nullptr) {
        DestroyWindow(window);
        throw std::runtime_error(_("the window's controls cannot be created"));
    }
    RemoveDeadWindowFolders();   // of windows that were killed
}

TfrmView::~TfrmView()
{
    if (handle_ != nullptr) {
        destroying_ = true;
        DestroyWindow(handle_);
    }
    state_.reset();   // stops its workers, removes the private folder
    for (HFONT* font : {&font_, &fixedFont_})
        if (*font != nullptr)
            DeleteObject(std::exchange(*font, nullptr));
}

void TfrmView::Show(int showCommand)
{
    ShowWindow(handle_, showCommand);
    UpdateWindow(handle_);
    SetFocus(list_);
}

void TfrmView::OpenLater(std::filesystem::path archive)
{
    pendingOpen_ = std::move(archive);
    PostMessageW(handle_, kOpenMessage, 0, 0);
}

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
        return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (self->HandleKey(window, static_cast<UINT>(wParam)))
            return 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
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
        if (id == kFilterId && code == EN_CHANGE && !updatingFilter_)
            FilterChanged();
        else if (id == kShowId && code == CBN_SELCHANGE)
            FilterChanged();
        else if (id == kExtractId && code == BN_CLICKED)
            Extract();
        else if (id == kCancelId && code == BN_CLICKED)
            Cancel();
        return 0;
    }
    case WM_DRAWITEM:
        if (wParam == kPreviewPictureId) {
            DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_DROPFILES:
        WMDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case kOpenMessage:
        Open(std::exchange(pendingOpen_, {}));
        return 0;
    case kWakeMessage:
        if (state_->Arrived()) {
            InvalidateRect(list_, nullptr, FALSE);
            Refresh();
        }
        if (state_->PreviewArrived())
            ShowPreview();
        RefreshStatus();
        return 0;
    case WM_CLOSE:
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
    SendMessageW(show_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(_("Damaged only")).c_str()));
    SendMessageW(show_, CB_SETCURSEL, 0, 0);
    extractButton_ = Child(handle_, instance_, L"BUTTON", Wide(_("Extract… (Ctrl+E)")), WS_TABSTOP | BS_PUSHBUTTON,
                           kExtractId);
    cancelButton_ =
        Child(handle_, instance_, L"BUTTON", Wide(_("Cancel (Esc)")), WS_TABSTOP | BS_PUSHBUTTON, kCancelId);
    EnableWindow(cancelButton_, FALSE);

    list_ = Child(handle_, instance_, WC_LISTVIEWW, L"",
                  WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, kListId, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP);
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
    empty_ = Child(handle_, instance_, L"STATIC", Wide(Model().EmptyText()),
                   SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, kEmptyId);
    status_ = Child(handle_, instance_, STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP, kStatusId);

    for (HWND control : {filter_, show_, extractButton_, cancelButton_, list_, previewTitle_, previewText_, empty_,
                         status_})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(previewText_, WM_SETFONT, reinterpret_cast<WPARAM>(fixedFont_), FALSE);
    for (HWND control : {list_, filter_, show_, extractButton_, cancelButton_, previewText_})
        SetWindowSubclass(control, &TfrmView::ChildProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    DragAcceptFiles(handle_, TRUE);
    Refresh();
}

void TfrmView::Layout()
{
    RECT client{};
    GetClientRect(handle_, &client);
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
    MoveWindow(show_, showLeft, margin, 140, 200, TRUE);
    MoveWindow(extractButton_, showLeft + 140 + margin, margin, buttons, row, TRUE);
    MoveWindow(cancelButton_, showLeft + 140 + 2 * margin + buttons, margin, buttons, row, TRUE);
    const int top = 2 * margin + row;
    const int listWidth = (width - 3 * margin) * 62 / 100;
    const int bodyHeight = std::max(0, height - top - margin);
    MoveWindow(list_, margin, top, listWidth, bodyHeight, TRUE);
    MoveWindow(empty_, margin, top, listWidth, bodyHeight, TRUE);
    const int previewLeft = 2 * margin + listWidth;
    const int previewWidth = std::max(0, width - previewLeft - margin);
    MoveWindow(previewTitle_, previewLeft, top, previewWidth, 18, TRUE);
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
        if ((info.item.mask & LVIF_TEXT) != 0 && info.item.cchTextMax > 0) {
            const std::wstring& text = state_->CellText(static_cast<std::size_t>(info.item.iItem), info.item.iSubItem);
            const std::size_t room = static_cast<std::size_t>(info.item.cchTextMax) - 1;
            const std::size_t copied = std::min(room, text.size());
            std::wmemcpy(info.item.pszText, text.data(), copied);
            info.item.pszText[copied] = L'\0';
        }
        return 0;
    }
    case LVN_ODCACHEHINT:
        // Every cell is drawn from the model's index directly: nothing to gather.
        return 0;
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
    case VK_F4: return Key::F4;
    case VK_F5: return Key::F5;
    case 'A': return Key::A;
    case 'C': return Key::C;
    case 'E': return Key::E;
    case 'F': return Key::F;
    case 'W': return Key::W;
    default: return std::nullopt;
    }
}

} // namespace

kom::browse::BrowseModel& TfrmView::Model()
{
    return state_->Model();
}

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
            action == Action::MoveEnd)
            return false;
        if (action == Action::Open) {
            // Enter opens the first row shown.
            if (Model().RowCount() > 0) {
                Model().Click(0, {});
                SyncSelection();
                OpenFocused();
            }
            return true;
        }
        if (kom::browse::IsMove(action)) {
            SetFocus(list_);
            return HandleKey(list_, key);
        }
    }
    if (from == previewText_ && (action == Action::CopyNames || action == Action::SelectAll || kom::browse::IsMove(action)))
        return false;
    if (kom::browse::IsMove(action)) {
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
        PostMessageW(handle_, WM_CLOSE, 0, 0);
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
    SetFocus(list_);
    if (row < 0 || (hit.flags & LVHT_ONITEM) == 0)
        return false;   // the list's own: its scroll bars, the empty space
    const auto at = static_cast<std::size_t>(row);
    if (message == WM_LBUTTONDBLCLK) {
        Model().Click(at, {});
        SyncSelection();
        OpenFocused();
        return true;
    }
    // A click's own Ctrl and Shift, as the message says.
    const kom::browse::Modifiers modifiers{(wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0, false};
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
    std::filesystem::path path;
    if (count > 0) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring text(length + 1, L'\0');
        text.resize(DragQueryFileW(drop, 0, text.data(), length + 1));
        path = text;
    }
    DragFinish(drop);
    if (!path.empty())
        Open(path);
}

void TfrmView::Open(const std::filesystem::path& archive)
{
    if (archive.empty())
        return;
    state_->Unsay();
    Model().Open(archive);
    updatingFilter_ = true;
    SetWindowTextW(filter_, L"");
    SendMessageW(show_, CB_SETCURSEL, 0, 0);
    updatingFilter_ = false;
    Refresh();
    SyncSelection();
    SetFocus(list_);
}

void TfrmView::Refresh()
{
    SetWindowTextW(handle_, Wide(Model().WindowTitle()).c_str());
    const bool opened = Model().IsOpen();
    if (!opened)
        SetWindowTextW(empty_, Wide(Model().EmptyText()).c_str());
    ShowWindow(empty_, opened ? SW_HIDE : SW_SHOWNA);
    ShowWindow(list_, opened ? SW_SHOWNA : SW_HIDE);
    const int rows = static_cast<int>(Model().RowCount());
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
    if (text != WindowText(status_))
        SetWindowTextW(status_, text.c_str());
}

// The list view's selection and focus made the model's: the model holds
// them, the list only draws them.
void TfrmView::SyncSelection()
{
    syncing_ = true;
    const std::size_t rows = Model().RowCount();
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (rows > 0 && Model().SelectedCount() == rows) {
        ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
    } else if (Model().SelectedCount() > 0) {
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
    if (focus != previewed_ || !focus) {
        previewed_ = focus;
        state_->PreviewFocused();
    }
    state_->Unsay();
    RefreshStatus();
}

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
    HWND window = handle_;
    state_->OpenRow(*focus, [this, window](const std::filesystem::path& file) { return services_.openFile(window, file); });
    RefreshStatus();
}

void TfrmView::Extract()
{
    if (!Model().IsOpen() || Model().JobRunning())
        return;
    std::optional<std::filesystem::path> folder;
    try {
        folder = services_.chooseFolder(handle_, Wide(_("Extract into this folder")));
    } catch (const std::exception& error) {
        state_->Say(error.what());
    }
    if (folder) {
        HWND window = handle_;
        state_->Extract(*folder, [this, window](const std::wstring& text) {
            return services_.ask(window, text, Wide(kom::ui::kOverwriteCaption),
                                 MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) == IDOK;
        });
    }
    RefreshStatus();
}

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
    DragOut([this, entries] { return state_->WriteForDrag(entries); });
    RefreshStatus();
}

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

void TfrmView::FilterChanged()
{
    Model().SetFilter(kom::Utf8FromPath(std::filesystem::path(WindowText(filter_))));
    Model().SetShow(SendMessageW(show_, CB_GETCURSEL, 0, 0) == 1 ? kom::browse::Show::DamagedOnly
                                                                 : kom::browse::Show::All);
    Refresh();
    SyncSelection();
}

} // namespace kom::view::win32
