#include "ui/win32/TfrmMain.h"

#include "platform/Error.h"
#include "ui/win32/JpegPicture.h"
#include "ui/win32/ResourceIds.h"
#include "ui/win32/TShellDrop.h"
#include "platform/Utf8Path.h"
#include "ui/TextFit.h"

#include <algorithm>
#include <cstring>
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
        throw std::runtime_error(std::string("the built-in picture ") + name +
                                 " is missing: " + kom::WindowsReason(GetLastError()));
    return {static_cast<const unsigned char*>(bytes), SizeofResource(instance, found)};
}

// A 24-bit DIB of one of the JPEG pictures, of the size the window expects.
HBITMAP LoadPicture(HINSTANCE instance, int id, const char* name, int width, int height)
{
    const auto [data, size] = ResourceBytes(instance, id, name);
    const TDecodedPicture picture = DecodeJpeg(data, size, name);
    if (picture.width != width || picture.height != height)
        throw std::runtime_error(std::string("the built-in picture ") + name + " is " +
                                 std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                                 " pixels, not " + std::to_string(width) + " x " + std::to_string(height));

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
        throw std::runtime_error(std::string("the picture ") + name + " cannot be made: " +
                                 kom::WindowsReason(GetLastError()));
    std::memcpy(bits, picture.pixels.data(), picture.pixels.size());
    return bitmap;
}

HICON LoadIconOfSize(HINSTANCE instance, int id, int size)
{
    auto icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
    if (icon == nullptr)
        throw std::runtime_error("the window's icon cannot be loaded: " + kom::WindowsReason(GetLastError()));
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
        throw std::runtime_error("the window class cannot be registered: " + kom::WindowsReason(GetLastError()));
}

// A picture control that sizes itself to its picture, laid over the controls
// made before it.
HWND PictureControl(HWND parent, HINSTANCE instance, int id, int left, int top, HBITMAP picture)
{
    HWND control = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_CLIPSIBLINGS | SS_BITMAP, left, top, 0, 0,
                                   parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (control == nullptr)
        throw std::runtime_error("a picture control cannot be created: " + kom::WindowsReason(GetLastError()));
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
    SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return control;
}

std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The width in pixels of UTF-8 text in the font selected into dc.
kom::ui::TextWidth MeasureWith(HDC dc)
{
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

// The room a message box takes beside its text: its frame, its icon and
// the space around them.
constexpr int kMessageBoxChrome = 110;

// The text as lines that a message box on the owner's screen shows within
// the work area less a margin: MessageBoxW breaks lines only at spaces.
std::wstring WrappedForMessageBox(HWND owner, const std::wstring& text)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return text;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return text;
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (font == nullptr)
        return text;
    std::wstring wrapped;
    {
        const TScreenText screen(font);
        const int width = kom::ui::BoxTextWidth(monitor.rcWork.right - monitor.rcWork.left, kMessageBoxChrome);
        // Utf8FromPath converts any wide text, not only paths.
        const std::string utf8 = kom::Utf8FromPath(std::filesystem::path(text));
        wrapped = kom::WideFromUtf8(kom::ui::JoinLines(kom::ui::WrapLines(utf8, width, MeasureWith(screen.dc()))));
    }
    DeleteObject(font);
    return wrapped;
}

// The words for the buttons of the next message box of this thread: a CBT
// hook sets them, and the default button's id, as the box is activated.
thread_local const std::vector<std::wstring>* tButtonWords = nullptr;
thread_local UINT tButtonType = 0;
thread_local HHOOK tHook = nullptr;

LRESULT CALLBACK SetButtonWords(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && tButtonWords != nullptr) {
        auto box = reinterpret_cast<HWND>(wParam);
        const UINT kind = tButtonType & MB_TYPEMASK;
        const int ids[2] = {kind == MB_YESNO ? IDYES : IDOK, kind == MB_YESNO ? IDNO : IDCANCEL};
        for (std::size_t i = 0; i < tButtonWords->size() && i < 2; ++i)
            SetDlgItemTextW(box, ids[i], (*tButtonWords)[i].c_str());
        // The box's default id is its default button: Return that reaches the
        // box itself, not a focused button (the box is behind another window,
        // or the focus is on none of its buttons), presses that button too.
        if ((tButtonType & MB_DEFMASK) == MB_DEFBUTTON2)
            SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(ids[1]), 0);
        tButtonWords = nullptr;   // once: the box alone
    }
    return CallNextHookEx(tHook, code, wParam, lParam);
}

} // namespace

int TfrmMain::SystemMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                               const std::vector<std::wstring>& words)
{
    const std::wstring wrapped = WrappedForMessageBox(owner, text);
    if (words.empty())
        return MessageBoxW(owner, wrapped.c_str(), caption.c_str(), type);
    tButtonWords = &words;
    tButtonType = type;
    tHook = SetWindowsHookExW(WH_CBT, &SetButtonWords, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(owner, wrapped.c_str(), caption.c_str(), type);
    if (tHook != nullptr)
        UnhookWindowsHookEx(std::exchange(tHook, nullptr));
    tButtonWords = nullptr;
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
        throw std::runtime_error("the window cannot be created: " + reason);
    }
}

TfrmMain::~TfrmMain()
{
    if (handle_ != nullptr) {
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
    if (font_ != nullptr)
        DeleteObject(std::exchange(font_, nullptr));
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
        // A full queue is worth another try; a window that is gone has no
        // one left to tell.
        self->progress_.SetWake([window] { return PostMessageW(window, kProgressMessage, 0, 0) != 0; });
        self->runner_.SetWake([window] {
            return PostMessageW(window, kFinishedMessage, 0, 0) != 0 || GetLastError() != ERROR_NOT_ENOUGH_QUOTA;
        });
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
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == lbl_Progress) {
            // The banner is white where the progress is written.
            auto dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, RGB(255, 255, 255));
            return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        }
        break;
    case kProgressMessage:
        if (const auto numbers = progress_.Arrived(); numbers && busy_) {
            const std::wstring text = kom::WideFromUtf8(kom::ui::ProgressText(numbers->bytesDone, numbers->bytesTotal));
            if (WindowText(lbl_Progress) != text)
                SetWindowTextW(lbl_Progress, text.c_str());
        }
        return 0;
    case kFinishedMessage:
        HandleFinished();
        return 0;
    case kOpenMessage:
        WMOpen();
        return 0;
    case WM_CLOSE:
        WMClose();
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

    // Tahoma at 8 points (96 pixels per inch) wherever the window writes.
    font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    constexpr kom::ui::layout::Box text = kom::ui::layout::kProgressText;
    lbl_Progress = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_CLIPSIBLINGS | SS_LEFT | SS_NOPREFIX, text.left,
                                   text.top, text.width, text.height, handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgressId)),
                                   instance_, nullptr);
    if (lbl_Progress == nullptr)
        throw std::runtime_error("the progress text cannot be created: " + kom::WindowsReason(GetLastError()));
    SendMessageW(lbl_Progress, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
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
    if (busy_ || openBoxes_ > 0) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    RunDrop(drop);
}

void TfrmMain::OpenWith(std::vector<std::filesystem::path> paths)
{
    arguments_ = std::move(paths);
    PostMessageW(handle_, kOpenMessage, 0, 0);
}

void TfrmMain::WMOpen()
{
    RunDrop(kom::ui::DropOfArguments(std::exchange(arguments_, {})));
}

void TfrmMain::RunDrop(const kom::ui::Drop& drop)
{
    try {
        kom::ui::DropFiles(drop, *this, operations_, runner_);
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
            stop_ = true;
        }
    }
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
    if (closing_ && handle_ != nullptr)
        DestroyWindow(handle_);
}

void TfrmMain::ShowBusy()
{
    busy_ = true;
    stop_ = false;
    progress_.Reset();
    SetWindowTextW(lbl_Progress, L"");
    ShowWindow(img_idle, SW_HIDE);
    ShowWindow(img_busy, SW_SHOWNA);
    ShowWindow(lbl_Progress, SW_SHOWNA);
    // The shell shows that nothing can be dropped now.
    DragAcceptFiles(handle_, FALSE);
}

void TfrmMain::ShowIdle()
{
    busy_ = false;
    ShowWindow(lbl_Progress, SW_HIDE);
    ShowWindow(img_busy, SW_HIDE);
    ShowWindow(img_idle, SW_SHOWNA);
    DragAcceptFiles(handle_, TRUE);
}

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

bool TfrmMain::Confirm(const std::string& text, const std::string& caption, const std::string& yes,
                       const std::string& no)
{
    // OK and Cancel under the given words: a box with a Cancel button takes
    // Escape and its close button as Cancel, which Yes and No do not.
    return Box(kom::WideFromUtf8(text), kom::WideFromUtf8(caption), MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
               {kom::WideFromUtf8(yes), kom::WideFromUtf8(no)}) == IDOK;
}

void TfrmMain::ShowOutcome(const std::string& lead, const std::string& name)
{
    std::string text;
    {
        const TScreenText screen(font_);
        const kom::ui::TextWidth measure = MeasureWith(screen.dc());
        text = lead + kom::ui::CutToWidth(name, kom::ui::layout::kProgressText.width - measure(lead), measure);
    }
    SetWindowTextW(lbl_Progress, kom::WideFromUtf8(text).c_str());
    ShowWindow(lbl_Progress, SW_SHOWNA);
}

kom::ProgressObserver* TfrmMain::Progress()
{
    return &progress_;
}

const std::atomic<bool>* TfrmMain::StopRequest()
{
    return &stop_;
}

kom::CommitGate* TfrmMain::CommitBarrier()
{
    return &gate_;
}

int TfrmMain::Box(const std::wstring& text, const std::wstring& caption, UINT type,
                  const std::vector<std::wstring>& words)
{
    ++openBoxes_;
    struct Closed {
        int& count;
        ~Closed() { --count; }
    } closed{openBoxes_};
    return messageBox_(handle_, text, caption, type, words);
}
