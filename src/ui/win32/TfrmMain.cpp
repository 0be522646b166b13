#include "ui/win32/TfrmMain.h"

#include "ui/win32/HandOffWindow.h"

#include "platform/Error.h"
#include "platform/Translation.h"
#include "ui/win32/JpegPicture.h"
#include "ui/win32/PostedWake.h"
#include "ui/win32/ResourceIds.h"
#include "ui/win32/TShellDrop.h"
#include "platform/Utf8Path.h"
#include "ui/TextFit.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// The bytes of one of the program's RCDATA resources.
std::pair<const unsigned char*, std::size_t> ResourceBytes(HINSTANCE instance, int id, const char* name)
{
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        throw std::runtime_error(
            kom::Fill(_("the built-in picture {0} is missing: {1}"), {name, kom::WindowsReason(GetLastError())}));
    return {static_cast<const unsigned char*>(bytes), SizeofResource(instance, found)};
}

// A 24-bit DIB of one of the JPEG pictures, of the size the window expects.
HBITMAP LoadPicture(HINSTANCE instance, int id, const char* name, int width, int height)
{
    const auto [data, size] = ResourceBytes(instance, id, name);
    const TDecodedPicture picture = DecodeJpeg(data, size, name);
    if (picture.width != width || picture.height != height)
        throw std::runtime_error(kom::Fill(_("the built-in picture {0} is {1} x {2} pixels, not {3} x {4}"),
                                           {name, std::to_string(picture.width), std::to_string(picture.height),
                                            std::to_string(width), std::to_string(height)}));

    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = picture.width;
    format.bmiHeader.biHeight = -picture.height;   // rows top to bottom
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 24;               // no alpha: themed controls draw it as it is
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr)
        throw std::runtime_error(
            kom::Fill(_("the picture {0} cannot be made: {1}"), {name, kom::WindowsReason(GetLastError())}));
    std::memcpy(bits, picture.pixels.data(), picture.pixels.size());
    return bitmap;
}

HICON LoadIconOfSize(HINSTANCE instance, int id, int size)
{
    auto icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
    if (icon == nullptr)
        throw std::runtime_error(
            kom::Fill(_("the window's icon cannot be loaded: {0}"), {kom::WindowsReason(GetLastError())}));
    return icon;
}

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = TfrmMain::kClassName;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error(
            kom::Fill(_("the window class cannot be registered: {0}"), {kom::WindowsReason(GetLastError())}));
}

// A picture control that sizes itself to its picture, laid over the controls
// made before it.
HWND PictureControl(HWND parent, HINSTANCE instance, int id, int left, int top, HBITMAP picture)
{
    HWND control = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_CLIPSIBLINGS | SS_BITMAP, left, top, 0, 0,
                                   parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (control == nullptr)
        throw std::runtime_error(
            kom::Fill(_("a picture control cannot be created: {0}"), {kom::WindowsReason(GetLastError())}));
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
    SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return control;
}

std::wstring WindowText(HWND window)
{
    // The extra character makes room for the terminating zero that GetWindowTextW writes; the
    // resize to the copied length cuts it off again.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The width in pixels of UTF-8 text in the font selected into dc.
kom::ui::TextWidth MeasureWith(HDC dc)
{
    // The function keeps only the handle, so the device context must outlive it, with the font
    // still selected.
    return [dc](std::string_view text) {
        const std::wstring wide = kom::WideFromUtf8(text);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
        return static_cast<int>(size.cx);
    };
}

// A device context of the screen with a font selected, released with it.
class TScreenText {
public:
    explicit TScreenText(HFONT font) : dc_(GetDC(nullptr)), font_(font)
    {
        previous_ = SelectObject(dc_, font_);
    }
    ~TScreenText()
    {
        // A font must be out of every device context before it is deleted. WrappedForMessageBox
        // relies on this: its inner block ends before DeleteObject.
        SelectObject(dc_, previous_);
        ReleaseDC(nullptr, dc_);
    }
    TScreenText(const TScreenText&) = delete;
    TScreenText& operator=(const TScreenText&) = delete;
    HDC dc() const { return dc_; }

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ previous_ = nullptr;
};

// The size of the text beside the status picture, at 96 pixels per inch:
// 12 pixels, as the Linux window's; Tahoma at 8 points (11 pixels) breaks
// the strokes of Chinese characters.
constexpr int kStatusTextPixels = 12;

LONG StatusTextHeight()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return -MulDiv(kStatusTextPixels, dpi, 96);
}

HFONT MadeFont(const LOGFONTW& font)
{
    HFONT made = CreateFontIndirectW(&font);
    if (made == nullptr)
        throw std::runtime_error(kom::Fill(_("the window's font cannot be made: {0}"), {kom::WindowsReason(GetLastError())}));
    return made;
}

// The window's own texts (progress, outcome) in the font it carries, drawn
// smooth: every character of them is in it.
HFONT CreateLeadFont()
{
    LOGFONTW font{};
    font.lfHeight = StatusTextHeight();
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = ANTIALIASED_QUALITY;
    std::wcscpy(font.lfFaceName, kom::ui::layout::kFontFamilyWide);
    return MadeFont(font);
}

// Names from the user's files, which may hold any character, in the
// system's message font (as its message boxes use), at the same size or
// larger.
HFONT CreateNameFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = metrics.lfMessageFont;
    else
        std::wcscpy(font.lfFaceName, L"Tahoma");
    const LONG least = StatusTextHeight();
    if (font.lfHeight > least)   // heights are negative: a smaller font
        font.lfHeight = least;
    font.lfWidth = 0;
    return MadeFont(font);
}

// The font the window carries, added for this process alone.
HANDLE AddShippedFont(HINSTANCE instance)
{
    const auto [data, size] = ResourceBytes(instance, IDR_WINDOW_FONT, "komdrop-window.ttf");
    DWORD added = 0;
    HANDLE font = AddFontMemResourceEx(const_cast<unsigned char*>(data), static_cast<DWORD>(size), nullptr, &added);
    if (font == nullptr || added == 0)
        throw std::runtime_error(kom::Fill(_("the window's font cannot be added: {0}"), {kom::WindowsReason(GetLastError())}));
    return font;
}

// The room a message box takes beside its text: its frame, its icon and
// the space around them; and above and below it: its caption, its buttons
// and the space around them.
constexpr int kMessageBoxChrome = 110;
constexpr int kMessageBoxChromeHeight = 160;

// The widest line MessageBoxW shows as it is given. It breaks a wider one
// again at its spaces, and the box grows by the lines it breaks: Wine's
// box breaks at 176 dialog units of its text (264 pixels at 96 pixels per
// inch), Windows' own boxes are wider.
constexpr int kMessageBoxLineWidth = 250;

// The work area of the screen that shows the window, or of the main screen:
// the main screen's as the system gives it (what a taskbar leaves), others'
// as their monitor does.
RECT WorkAreaOf(HWND window)
{
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor) &&
        (monitor.dwFlags & MONITORINFOF_PRIMARY) == 0)
        return monitor.rcWork;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The text as lines that a message box on the owner's screen shows within
// the work area less a margin: MessageBoxW breaks lines only at spaces, so
// the text is broken before it to the width it keeps, in no more lines
// than the work area's height holds.
std::wstring WrappedForMessageBox(HWND owner, const std::wstring& text)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return text;
    const RECT work = WorkAreaOf(owner);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (font == nullptr)
        return text;
    std::wstring wrapped;
    {
        const TScreenText screen(font);
        TEXTMETRICW textMetrics{};
        GetTextMetricsW(screen.dc(), &textMetrics);
        const int width = std::min(kMessageBoxLineWidth,
                                   kom::ui::BoxTextWidth(work.right - work.left, kMessageBoxChrome));
        const int lines =
            kom::ui::BoxTextLines(work.bottom - work.top, kMessageBoxChromeHeight, textMetrics.tmHeight);
        // Utf8FromPath converts any wide text, not only paths.
        const std::string utf8 = kom::Utf8FromPath(std::filesystem::path(text));
        wrapped = kom::WideFromUtf8(kom::ui::JoinLines(kom::ui::BoxLines(utf8, width, lines, MeasureWith(screen.dc()))));
    }
    DeleteObject(font);
    return wrapped;
}

// Moves the box so that its centre lies over the owner's (over the work
// area's without an owner, or with one minimised), inside the work area.
void CentreOver(HWND box, HWND owner)
{
    const RECT work = WorkAreaOf(owner != nullptr ? owner : box);
    RECT over = work;
    if (owner != nullptr && !IsIconic(owner))
        GetWindowRect(owner, &over);
    RECT bounds{};
    if (!GetWindowRect(box, &bounds))
        return;
    const int x = kom::ui::CentredEdge((over.left + over.right) / 2, bounds.right - bounds.left, work.left,
                                       work.right - work.left);
    const int y = kom::ui::CentredEdge((over.top + over.bottom) / 2, bounds.bottom - bounds.top, work.top,
                                       work.bottom - work.top);
    SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The next message box of this thread, which a hook sets up once the box
// has laid itself out (its WM_INITDIALOG has returned), before it is shown
// or activated (a box of a program in the background may never be): its
// buttons' words set, and centred over its owner.
struct TNextBox {
    HWND owner = nullptr;
    const std::vector<std::wstring>* words = nullptr;
    UINT type = 0;
    HHOOK hook = nullptr;
    bool done = false;
};
thread_local TNextBox* tNextBox = nullptr;

LRESULT CALLBACK SetUpBox(int code, WPARAM wParam, LPARAM lParam)
{
    TNextBox* next = tNextBox;
    if (next == nullptr)
        return CallNextHookEx(nullptr, code, wParam, lParam);
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_INITDIALOG && !next->done) {
        HWND box = call->hwnd;
        wchar_t className[16] = {};
        GetClassNameW(box, className, 16);
        if (std::wstring_view(className) == L"#32770") {
            next->done = true;   // once: the box alone
            const UINT kind = next->type & MB_TYPEMASK;
            const bool yesNo = kind == MB_YESNO || kind == MB_YESNOCANCEL;
            const int ids[3] = {yesNo ? IDYES : IDOK, yesNo ? IDNO : IDCANCEL, IDCANCEL};
            for (std::size_t i = 0; next->words != nullptr && i < next->words->size() && i < 3; ++i)
                SetDlgItemTextW(box, ids[i], (*next->words)[i].c_str());
            // The box's default id is its default button: Return that reaches
            // the box itself, not a focused button (the box is behind another
            // window, or the focus is on none of its buttons), presses that
            // button too.
            if ((next->type & MB_DEFMASK) == MB_DEFBUTTON2)
                SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(ids[1]), 0);
            else if (kind == MB_YESNOCANCEL)
                SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(ids[0]), 0);
            CentreOver(box, next->owner);
        }
    }
    return CallNextHookEx(next->hook, code, wParam, lParam);
}

} // namespace

int TfrmMain::SystemMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                               const std::vector<std::wstring>& words)
{
    const std::wstring wrapped = WrappedForMessageBox(owner, text);
    TNextBox next{owner, &words, type};
    next.hook = SetWindowsHookExW(WH_CALLWNDPROCRET, &SetUpBox, nullptr, GetCurrentThreadId());
    TNextBox* const outer = std::exchange(tNextBox, &next);
    const int answer = MessageBoxW(owner, wrapped.c_str(), caption.c_str(), type);
    tNextBox = outer;
    if (next.hook != nullptr)
        UnhookWindowsHookEx(next.hook);
    return answer;
}

TfrmMain::TfrmMain(HINSTANCE instance, kom::ui::Operations operations, TMessageBox messageBox)
    : instance_(instance), operations_(std::move(operations)), messageBox_(std::move(messageBox))
{
    RegisterWindowClass(instance, &TfrmMain::WindowProc);
    // Fixed single border, system menu and close only.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND window = CreateWindowExW(0, kClassName, kCaption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                  this);
    if (window == nullptr) {
        const std::string reason = kom::WindowsReason(GetLastError());
        ReleaseResources();
        if (createError_)
            std::rethrow_exception(createError_);
        throw std::runtime_error(kom::Fill(_("the window cannot be created: {0}"), {reason}));
    }
}

TfrmMain::~TfrmMain()
{
    if (handle_ != nullptr) {
        // Tells WM_DESTROY not to post a quit message, because here the object's owner removes the
        // window and the message loop is not to end for it.
        destroying_ = true;
        DestroyWindow(handle_);
    }
    ReleaseResources();
}

void TfrmMain::ReleaseResources()
{
    // The controls are gone; their pictures, the icons and the font can go too.
    for (HBITMAP* picture : {&bannerPicture_, &idlePicture_, &busyPicture_})
        if (*picture != nullptr)
            DeleteObject(std::exchange(*picture, nullptr));
    for (HICON* icon : {&icon_, &smallIcon_})
        if (*icon != nullptr)
            DestroyIcon(std::exchange(*icon, nullptr));
    for (HFONT* font : {&leadFont_, &nameFont_})
        if (*font != nullptr)
            DeleteObject(std::exchange(*font, nullptr));
    if (shippedFont_ != nullptr)
        RemoveFontMemResourceEx(std::exchange(shippedFont_, nullptr));
}

void TfrmMain::Show(int showCommand)
{
    ShowWindow(handle_, showCommand);
    UpdateWindow(handle_);
}

LRESULT CALLBACK TfrmMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TfrmMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->handle_ = window;
        self->progress_.SetWake(kom::ui::win32::PostedWake(window, kProgressMessage));
        self->runner_.SetWake(kom::ui::win32::PostedWake(window, kFinishedMessage));
    }
    auto* self = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->handle_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT TfrmMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        try {
            CreateControls();
            FormCreate();
        } catch (...) {
            createError_ = std::current_exception();
            return -1;
        }
        return 0;
    case WM_DROPFILES:
        WMDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_DRAWITEM:
        if (wParam == kProgressId) {
            DrawStatusText(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case kProgressMessage:
        if (const auto numbers = progress_.Arrived(); numbers && busy_) {
            std::wstring text = kom::WideFromUtf8(kom::ui::ProgressText(numbers->bytesDone, numbers->bytesTotal));
            if (text != lead_)
                ShowStatusText(std::move(text));
        }
        return 0;
    case kFinishedMessage:
        HandleFinished();
        return 0;
    case kOpenMessage:
        WMOpen();
        return 0;
    case WM_COPYDATA:
        return WMCopyData(*reinterpret_cast<const COPYDATASTRUCT*>(lParam)) ? TRUE : FALSE;
    case WM_CLOSE:
        WMClose();
        return 0;
    case WM_DESTROY:
        RemovePropW(handle_, kom::ui::win32::kHandOffProperty);
        if (!destroying_)
            PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

void TfrmMain::CreateControls()
{
    bannerPicture_ = LoadPicture(instance_, IDR_BANNER, "banner.jpg", 421, 182);
    idlePicture_ = LoadPicture(instance_, IDR_IDLE, "idle.jpg", 69, 16);
    busyPicture_ = LoadPicture(instance_, IDR_BUSY, "busy.jpg", 69, 16);
    icon_ = LoadIconOfSize(instance_, IDI_WINDOW, 128);
    smallIcon_ = LoadIconOfSize(instance_, IDI_WINDOW, GetSystemMetrics(SM_CXSMICON));
    SendMessageW(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    // Created in this order, each laid over the ones before.
    img_Banner = PictureControl(handle_, instance_, kBannerId, kom::ui::layout::kBanner.left,
                                kom::ui::layout::kBanner.top, bannerPicture_);
    img_idle = PictureControl(handle_, instance_, kIdleId, kom::ui::layout::kStatus.left,
                              kom::ui::layout::kStatus.top, idlePicture_);
    img_busy = PictureControl(handle_, instance_, kBusyId, kom::ui::layout::kStatus.left,
                              kom::ui::layout::kStatus.top, busyPicture_);

    shippedFont_ = AddShippedFont(instance_);
    leadFont_ = CreateLeadFont();
    nameFont_ = CreateNameFont();
    // Drawn by the window (DrawStatusText): its two parts in their own fonts.
    constexpr kom::ui::layout::Box text = kom::ui::layout::kProgressText;
    lbl_Progress = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_CLIPSIBLINGS | SS_OWNERDRAW, text.left,
                                   text.top, text.width, text.height, handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressId)),
                                   instance_, nullptr);
    if (lbl_Progress == nullptr)
        throw std::runtime_error(
            kom::Fill(_("the progress text cannot be created: {0}"), {kom::WindowsReason(GetLastError())}));
    SetWindowPos(lbl_Progress, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(img_Banner, SW_SHOWNA);
}

void TfrmMain::FormCreate()
{
    DragAcceptFiles(handle_, TRUE);
    ShowWindow(img_idle, SW_SHOWNA);
    ShowWindow(img_busy, SW_HIDE);
}

void TfrmMain::WMDropFiles(HDROP dropHandle)
{
    const TShellDrop drop(dropHandle);
    // Busy, or a message box waiting for its OK: the drop is refused.
    if (busy_ || openBoxes_ > 0 || queue_.Working()) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    RunDrop(drop);
}

void TfrmMain::OpenWith(std::vector<std::filesystem::path> paths)
{
    arguments_.insert(arguments_.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    PostMessageW(handle_, kOpenMessage, 0, 0);
}

void TfrmMain::WMOpen()
{
    try {
        const kom::ui::PathListDrop absolute = kom::ui::DropOfArguments(std::exchange(arguments_, {}));
        std::vector<std::filesystem::path> paths;
        for (std::size_t item = 0; item < absolute.Count(); ++item)
            paths.push_back(absolute.Item(item));
        queue_.Open(std::move(paths));
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
}

void TfrmMain::ListenForHandOff()
{
    listening_ = SetPropW(handle_, kom::ui::win32::kHandOffProperty, reinterpret_cast<HANDLE>(1)) != 0;
}

bool TfrmMain::WMCopyData(const COPYDATASTRUCT& data)
{
    if (!listening_ || closing_)
        return false;
    std::optional<std::vector<std::filesystem::path>> paths = kom::ui::win32::HandedPaths(data);
    if (!paths)
        return false;
    // The sender let this window come to the front (AllowSetForegroundWindow).
    if (IsIconic(handle_))
        ShowWindow(handle_, SW_RESTORE);
    SetForegroundWindow(handle_);
    OpenWith(std::move(*paths));
    return true;
}

void TfrmMain::RunDrop(const kom::ui::Drop& drop)
{
    try {
        queue_.DropOn(drop);
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
}

void TfrmMain::WMClose()
{
    if (!busy_) {
        DestroyWindow(handle_);
        return;
    }
    // The question runs a message loop of its own, so another WM_CLOSE can arrive under it. That
    // one is ignored, and so is any after a yes.
    if (asking_ || closing_)
        return;
    asking_ = true;
    {
        // Until the answer, the operation commits nothing: yes must find the
        // previous archive, and no further unpacked file, in place.
        const kom::ui::HeldCommits held(gate_);
        const bool stop = Confirm(kom::ui::kCancelAndCloseText, kom::ui::kCancelAndCloseCaption, kom::ui::kYesWord,
                                  kom::ui::kNoWord);
        if (stop) {
            // The operation ends as after a failure, leaving nothing
            // half-written; the window closes when it has.
            closing_ = true;
            // Raised while the commits are still held, so the operation cannot commit between the
            // answer and the request.
            stop_ = true;
        }
    }
    // Cleared before HandleFinished is called, which would otherwise put the end off once more.
    asking_ = false;
    if (std::exchange(finishPending_, false))
        HandleFinished();
}

void TfrmMain::HandleFinished()
{
    // The question on closing waits for its answer: the end is handled after it.
    if (asking_) {
        finishPending_ = true;
        return;
    }
    try {
        runner_.Finished();
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
    // An error box above runs a message loop, in which the window may have gone; handle_ is null
    // then.
    if (closing_ && handle_ != nullptr)
        DestroyWindow(handle_);
}

void TfrmMain::ShowBusy()
{
    busy_ = true;
    stop_ = false;
    progress_.Reset();
    ShowStatusText(L"");
    ShowWindow(img_idle, SW_HIDE);
    ShowWindow(img_busy, SW_SHOWNA);
    ShowWindow(lbl_Progress, SW_SHOWNA);
    // The shell shows that nothing can be dropped now.
    DragAcceptFiles(handle_, FALSE);
}

// Hides the progress text, so ShowOutcome has to come after this for its line to stay visible.
void TfrmMain::ShowIdle()
{
    busy_ = false;
    ShowWindow(lbl_Progress, SW_HIDE);
    ShowWindow(img_busy, SW_HIDE);
    ShowWindow(img_idle, SW_SHOWNA);
    DragAcceptFiles(handle_, TRUE);
}

// Marks nothing as changed itself; it paints what is already due, controls included, before
// returning, without waiting for the message loop.
void TfrmMain::RepaintNow()
{
    RedrawWindow(handle_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TfrmMain::Message(const std::string& text, const std::string& caption)
{
    Box(kom::WideFromUtf8(text), kom::WideFromUtf8(caption), MB_OK);
}

void TfrmMain::ShowError(const std::string& text)
{
    Box(kom::WideFromUtf8(text), kCaption, MB_OK | MB_ICONERROR);
}

// Every answer but IDOK counts as no, including the 0 that MessageBoxW returns when it fails. The
// second button is the default, so Enter alone does not agree.
bool TfrmMain::Confirm(const std::string& text, const std::string& caption, const std::string& yes,
                       const std::string& no)
{
    // OK and Cancel under the given words: a box with a Cancel button takes
    // Escape and its close button as Cancel, which Yes and No do not.
    return Box(kom::WideFromUtf8(text), kom::WideFromUtf8(caption), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
               {kom::WideFromUtf8(yes), kom::WideFromUtf8(no)}) == IDOK;
}

int TfrmMain::ChooseOfThree(const std::string& text, const std::string& caption, const std::string& first,
                            const std::string& second, const std::string& cancel)
{
    // Yes, No and Cancel under the given words; the first is the default,
    // Escape and the close button answer Cancel.
    const int answer = Box(kom::WideFromUtf8(text), kom::WideFromUtf8(caption),
                           MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1,
                           {kom::WideFromUtf8(first), kom::WideFromUtf8(second), kom::WideFromUtf8(cancel)});
    return answer == IDYES ? 0 : answer == IDNO ? 1 : 2;
}

void TfrmMain::ShowOutcome(const std::string& lead, const std::string& name)
{
    kom::ui::OutcomeParts parts;
    {
        const TScreenText leadText(leadFont_);
        const TScreenText nameText(nameFont_);
        parts = kom::ui::FitOutcome(lead, name, kom::ui::layout::kProgressText.width, MeasureWith(leadText.dc()),
                                    MeasureWith(nameText.dc()));
    }
    ShowStatusText(kom::WideFromUtf8(parts.lead), kom::WideFromUtf8(parts.name));
    ShowWindow(lbl_Progress, SW_SHOWNA);
}

void TfrmMain::ShowStatusText(std::wstring lead, std::wstring name)
{
    lead_ = std::move(lead);
    name_ = std::move(name);
    // The whole line is the control's text, as a reader of the screen finds it.
    SetWindowTextW(lbl_Progress, (lead_ + name_).c_str());
    InvalidateRect(lbl_Progress, nullptr, TRUE);
}

void TfrmMain::DrawStatusText(const DRAWITEMSTRUCT& item) const
{
    // The banner is white where the text is written.
    FillRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(item.hDC, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(item.hDC, TRANSPARENT);
    const UINT previousAlign = SetTextAlign(item.hDC, TA_BASELINE | TA_LEFT);
    HGDIOBJ previous = SelectObject(item.hDC, leadFont_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(item.hDC, &metrics);
    const int height = item.rcItem.bottom - item.rcItem.top;
    const int baseline = item.rcItem.top + (height - metrics.tmHeight) / 2 + metrics.tmAscent;
    SIZE leadSize{};
    GetTextExtentPoint32W(item.hDC, lead_.c_str(), static_cast<int>(lead_.size()), &leadSize);
    ExtTextOutW(item.hDC, item.rcItem.left, baseline, ETO_CLIPPED, &item.rcItem, lead_.c_str(),
                static_cast<UINT>(lead_.size()), nullptr);
    SelectObject(item.hDC, nameFont_);
    ExtTextOutW(item.hDC, item.rcItem.left + leadSize.cx, baseline, ETO_CLIPPED, &item.rcItem, name_.c_str(),
                static_cast<UINT>(name_.size()), nullptr);
    SelectObject(item.hDC, previous);
    SetTextAlign(item.hDC, previousAlign);
}

// This and the next two hand out pointers to members, so the window object must outlive any
// operation that uses them.
kom::ProgressObserver* TfrmMain::Progress()
{
    return &progress_;
}

// WMClose raises this flag and ShowBusy lowers it.
const std::atomic<bool>* TfrmMain::StopRequest()
{
    return &stop_;
}

// WMClose holds this gate while its question is open.
kom::CommitGate* TfrmMain::CommitBarrier()
{
    return &gate_;
}

int TfrmMain::Box(const std::wstring& text, const std::wstring& caption, UINT type,
                  const std::vector<std::wstring>& words)
{
    // WMDropFiles refuses drops while this is above zero. It is a count because one box can open
    // over another.
    ++openBoxes_;
    // Lowers the count on every way out, also when the message box function throws.
    struct Closed {
        int& count;
        ~Closed() { --count; }
    } closed{openBoxes_};
    return messageBox_(handle_, text, caption, type, words);
}
