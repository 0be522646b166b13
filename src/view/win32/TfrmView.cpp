#include "view/win32/TfrmView.h"

#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "view/win32/ClipboardText.h"
#include "view/win32/PictureBitmap.h"
#include "view/win32/TDragSource.h"
#include "view/win32/TViewState.h"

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
    return services;
}

TfrmView::TfrmView(HINSTANCE instance, TServices services)
    : instance_(instance), services_(std::move(services))
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterWindowClass(instance, &TfrmView::WindowProc);
    HWND window = CreateWindowExW(WS_EX_ACCEPTFILES, kClassName, Wide(_("komview")).c_str(), WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 980, 620, nullptr, nullptr, instance, this);
    if (window == nullptr)
        throw std::runtime_error(kom::Fill(_("the window cannot be created: {0}"), {kom::WindowsReason(GetLastError())}));
    if (list_ == nullptr) {
        DestroyWindow(window);
        throw std::runtime_error(_("the window's controls cannot be created"));
    }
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
        if (state_->Arrived())
            Refresh();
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
    state_ = std::make_unique<TViewState>([window] { return PostMessageW(window, kWakeMessage, 0, 0) != 0; });

    filter_ = Child(handle_, instance_, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kFilterId, WS_EX_CLIENTEDGE);
    SendMessageW(filter_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(Wide(_("Filter (Ctrl+F)")).c_str()));
    show_ = Child(handle_, instance_, WC_COMBOBOXW, L"", WS_TABSTOP | CBS_DROPDOWNLIST, kShowId);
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
    struct ColumnText {
        const char* title;
        int width;
        int format;
    };
    const ColumnText columns[] = {
        {N_("Name"), 300, LVCFMT_LEFT},         {N_("Size"), 90, LVCFMT_RIGHT},
        {N_("Packed size"), 90, LVCFMT_RIGHT},  {N_("Ratio"), 60, LVCFMT_RIGHT},
        {N_("Time"), 130, LVCFMT_LEFT},         {N_("Check"), 140, LVCFMT_LEFT},
    };
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i) {
        std::wstring title = Wide(_(columns[i].title));
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = columns[i].format;
        column.cx = columns[i].width;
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
    empty_ = Child(handle_, instance_, L"STATIC", Wide(_("Drop an archive on this window to open it.")),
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
    const int listWidth = (width - 3 * margin) * 3 / 5;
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
    case LVN_ODCACHEHINT: {
        const auto& hint = reinterpret_cast<const NMLVCACHEHINT&>(header);
        state_->CacheHint(static_cast<std::size_t>(hint.iFrom), static_cast<std::size_t>(hint.iTo));
        return 0;
    }
    case LVN_ODFINDITEMW: {
        const auto& find = reinterpret_cast<const NMLVFINDITEMW&>(header);
        if ((find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) == 0 || find.lvfi.psz == nullptr)
            return -1;
        return state_->FindRow(find.lvfi.psz, static_cast<std::size_t>(std::max(0, find.iStart)),
                               (find.lvfi.flags & LVFI_WRAP) != 0);
    }
    case LVN_COLUMNCLICK: {
        const auto& view = reinterpret_cast<const NMLISTVIEW&>(header);
        state_->SortBy(view.iSubItem);
        ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
        Refresh();
        return 0;
    }
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED:
        SelectionChanged();
        return 0;
    case LVN_ITEMACTIVATE:
        OpenFocused();
        return 0;
    case LVN_BEGINDRAG:
        BeginDrag();
        return 0;
    default:
        return 0;
    }
}

bool TfrmView::HandleKey(HWND from, UINT key)
{
    const bool control = Down(VK_CONTROL);
    const bool alt = Down(VK_MENU);
    if (control && !alt) {
        switch (key) {
        case 'W':
            PostMessageW(handle_, WM_CLOSE, 0, 0);
            return true;
        case 'E':
            Extract();
            return true;
        case 'F':
            SetFocus(filter_);
            SendMessageW(filter_, EM_SETSEL, 0, -1);
            return true;
        case 'A':
            if (from == filter_) {
                SendMessageW(filter_, EM_SETSEL, 0, -1);
                return true;
            }
            ListView_SetItemState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
            return true;
        case 'C':
            if (from == previewText_ || from == filter_)
                return false;   // the control's own copy of its text
            CopyNames();
            return true;
        default:
            break;
        }
    }
    if (key == VK_F4 && alt) {
        PostMessageW(handle_, WM_CLOSE, 0, 0);
        return true;
    }
    if (key == VK_F5 && !control && !alt) {
        state_->CheckAgain();
        RefreshStatus();
        return true;
    }
    if (key == VK_ESCAPE) {
        Cancel();
        return true;
    }
    if (key == VK_RETURN) {
        if (from == filter_ && ListView_GetItemCount(list_) > 0) {
            // The first row shown.
            ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
            ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        OpenFocused();
        return true;
    }
    if (from == filter_ && (key == VK_DOWN || key == VK_UP || key == VK_NEXT || key == VK_PRIOR)) {
        SetFocus(list_);
        return false;
    }
    if (key == VK_TAB)
        return false;
    return false;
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
    state_->Open(archive);
    updatingFilter_ = true;
    SetWindowTextW(filter_, L"");
    SendMessageW(show_, CB_SETCURSEL, 0, 0);
    updatingFilter_ = false;
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    Refresh();
    ShowPreview();
    SetFocus(list_);
}

void TfrmView::Refresh()
{
    const std::wstring title = state_->Title();
    SetWindowTextW(handle_, title.c_str());
    const bool opened = state_->HasArchive();
    const std::wstring reason = state_->Reason();
    if (!opened || !reason.empty())
        SetWindowTextW(empty_, (reason.empty() ? Wide(_("Drop an archive on this window to open it.")) : reason).c_str());
    ShowWindow(empty_, opened && reason.empty() ? SW_HIDE : SW_SHOWNA);
    ShowWindow(list_, opened && reason.empty() ? SW_SHOWNA : SW_HIDE);
    // No redraw of every row: the count changes, the rows in view are asked for again.
    ListView_SetItemCountEx(list_, static_cast<int>(state_->RowCount()), LVSICF_NOSCROLL);
    InvalidateRect(list_, nullptr, FALSE);
    RefreshStatus();
}

void TfrmView::RefreshStatus()
{
    EnableWindow(cancelButton_, state_->Working() ? TRUE : FALSE);
    const std::wstring text = state_->StatusText();
    if (text != WindowText(status_))
        SetWindowTextW(status_, text.c_str());
}

std::vector<std::size_t> TfrmView::SelectedRows() const
{
    std::vector<std::size_t> rows;
    for (int at = ListView_GetNextItem(list_, -1, LVNI_SELECTED); at >= 0;
         at = ListView_GetNextItem(list_, at, LVNI_SELECTED))
        rows.push_back(static_cast<std::size_t>(at));
    return rows;
}

void TfrmView::SelectionChanged()
{
    const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED | LVNI_SELECTED);
    state_->Select(SelectedRows(), focused < 0 ? std::nullopt : std::optional<std::size_t>(focused));
    ShowPreview();
    RefreshStatus();
}

void TfrmView::ShowPreview()
{
    const TPreviewShown& shown = state_->PreviewShown();
    SetWindowTextW(previewTitle_, shown.title.c_str());
    const bool picture = shown.bitmap != nullptr;
    if (!picture)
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
    const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
    if (focused < 0)
        return;
    const std::optional<std::filesystem::path> file = state_->FileToOpen(static_cast<std::size_t>(focused));
    if (file && !services_.openFile(handle_, *file))
        state_->SayNotOpened(*file);
    ShowPreview();
    RefreshStatus();
}

void TfrmView::Extract()
{
    if (!state_->HasArchive() || state_->Working())
        return;
    std::optional<std::filesystem::path> folder;
    try {
        folder = services_.chooseFolder(handle_, Wide(_("Extract into this folder")));
    } catch (const std::exception& error) {
        state_->Say(error.what());
    }
    if (folder) {
        const auto ask = [this](const std::wstring& text) {
            return services_.ask(handle_, text, Wide(_("komview")), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) ==
                   IDOK;
        };
        state_->Extract(SelectedRows(), *folder, ask);
    }
    RefreshStatus();
}

void TfrmView::CopyNames()
{
    std::vector<std::size_t> rows = SelectedRows();
    const std::wstring text = state_->NamesOf(rows);
    if (!text.empty() && !PutOnClipboard(handle_, text))
        state_->Say(kom::Fill(_("the names cannot be put on the clipboard: {0}"), {kom::WindowsReason(GetLastError())}));
    RefreshStatus();
}

void TfrmView::BeginDrag()
{
    std::vector<std::size_t> rows = SelectedRows();
    if (rows.empty())
        return;
    DragOut([this, rows] { return state_->WriteForDrag(rows); });
    RefreshStatus();
}

void TfrmView::Cancel()
{
    if (state_->Working()) {
        state_->Cancel();
    } else if (GetWindowTextLengthW(filter_) > 0) {
        SetWindowTextW(filter_, L"");   // EN_CHANGE filters again
        SetFocus(list_);
    }
    RefreshStatus();
}

void TfrmView::FilterChanged()
{
    state_->Filter(WindowText(filter_), SendMessageW(show_, CB_GETCURSEL, 0, 0) == 1);
    ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
    Refresh();
}

} // namespace kom::view::win32
