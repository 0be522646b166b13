// The Win32 window in this process: its face, and real shell drops
// (WM_DROPFILES with a DROPFILES block) that pack and unpack on its worker.
#include "ui/win32/TfrmMain.h"

#include "ops/DamagedEntries.h"
#include "ops/PackKom.h"
#include "ops/UnpackKom.h"
#include "platform/Error.h"
#include "platform/Language.h"
#include "platform/Utf8Path.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"
#include "ui/Messages.h"
#include "ui/TextFit.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace kom::test {
namespace {

namespace fs = std::filesystem;

// One record for each message box the window asks for, filled in while the window waits for the
// box's result. A test can therefore check afterwards both what was said and what the window
// looked like at that moment.
struct ShownBox {
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
    std::vector<std::wstring> words;
    bool busyShown = false;   // the busy picture's state while the box was open
};

// The window under test, with a message box that records instead of waiting
// for a click (a question is answered with `answer`), and operations that
// count how many have ended.
struct Window {
    explicit Window(kom::ui::Operations operations = kom::ui::LibraryOperations())
        : form(GetModuleHandleW(nullptr), Counting(std::move(operations)),
               [this](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                      const std::vector<std::wstring>& words) {
                   boxOwners.push_back(owner);
                   boxes.push_back({text, caption, type, words, IsWindowVisible(Control(TfrmMain::kBusyId)) != FALSE});
                   const UINT kind = type & MB_TYPEMASK;
                   const bool question = kind == MB_OKCANCEL || kind == MB_YESNOCANCEL;
                   if (whileAsked && question)
                       whileAsked();
                   return question ? answer : IDOK;
               })
    {
        form.Show(SW_SHOWNOACTIVATE);
        PumpWaiting();
    }

    kom::ui::Operations Counting(kom::ui::Operations operations)
    {
        auto count = [this](kom::ui::Operations::Operation operation) {
            return [this, operation](const fs::path& folder, const fs::path& name, const OperationOptions& options) {
                struct Ended {
                    std::atomic<int>& count;
                    ~Ended() { ++count; }
                } ended{operationsEnded};
                return operation(folder, name, options);
            };
        };
        kom::ui::Operations counted{count(operations.unpack), count(operations.pack), operations.differing,
                                    operations.leftOut};
        if (operations.packKeeping)
            counted.packKeeping = count(operations.packKeeping);
        return counted;
    }

    // Until `count` operations have ended and the window has shown their end.
    bool WaitForOperations(int count)
    {
        // Both conditions are needed. The count rises inside the operation, before the window has
        // handled its end, and idle alone is already true before the drop is handled. The count
        // covers the whole life of the window: a test that waited for 1 after its first unpack
        // waits for 2 after the next.
        return PumpUntil([&] { return operationsEnded >= count && ShowsIdle(); });
    }

    HWND Control(int id) const { return GetDlgItem(form.Handle(), id); }
    bool ShowsIdle() const
    {
        return IsWindowVisible(Control(TfrmMain::kIdleId)) && !IsWindowVisible(Control(TfrmMain::kBusyId));
    }
    bool ShowsBusy() const
    {
        return IsWindowVisible(Control(TfrmMain::kBusyId)) && !IsWindowVisible(Control(TfrmMain::kIdleId));
    }
    // DragAcceptFiles sets and clears this extended style, so reading it tells whether the shell
    // would offer a drop to the window now.
    bool AcceptsDrops() const { return (GetWindowLongPtrW(form.Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }
    RECT Bounds(int id) const
    {
        RECT bounds{};
        GetWindowRect(Control(id), &bounds);
        // GetWindowRect gives screen coordinates. The RECT is passed as two points, its top left
        // and bottom right corners, and both are moved into the form's client area, so the result
        // does not depend on where the window stands.
        MapWindowPoints(HWND_DESKTOP, form.Handle(), reinterpret_cast<POINT*>(&bounds), 2);
        return bounds;
    }
    // What the boxes said, for failure messages.
    std::wstring BoxTexts() const
    {
        std::wstring texts;
        for (const ShownBox& box : boxes)
            texts += L"[" + box.caption + L"] " + box.text + L"\n";
        return texts;
    }

    std::atomic<int> operationsEnded{0};
    int answer = IDCANCEL;   // to a question: IDOK yes, IDCANCEL no; of three, IDYES, IDNO or IDCANCEL
    std::function<void()> whileAsked;   // runs while a question is open, before its answer
    std::vector<ShownBox> boxes;
    std::vector<HWND> boxOwners;
    TfrmMain form;   // last: its operations and box use the members above
};

// Takes a width and a height where RECT holds right and bottom edges: 8, 158, 69, 16 stands for a
// rectangle that ends at x 77 and y 174. The checks do not stop the test, so one run reports every
// edge that is off.
void ExpectBounds(const RECT& bounds, LONG left, LONG top, LONG width, LONG height)
{
    EXPECT_EQ(bounds.left, left);
    EXPECT_EQ(bounds.top, top);
    EXPECT_EQ(bounds.right - bounds.left, width);
    EXPECT_EQ(bounds.bottom - bounds.top, height);
}

// The pixels of a picture control's bitmap, blue-green-red rows top down.
std::vector<RGBQUAD> Pixels(HWND control, int& width, int& height)
{
    // The control hands out the handle it is using, not a copy, so the bitmap must not be deleted
    // here.
    auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info{};
    // On failure the result is empty and width and height keep the values the caller had. A caller
    // that reuses the two variables must therefore check the size or the pixels before it indexes
    // into the result.
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0)
        return {};
    width = info.bmWidth;
    height = info.bmHeight;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down. The pixel at column x and row y is then
    // at y * width + x; with a positive height the rows would come bottom first.
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    // At 32 bits each pixel fills exactly one RGBQUAD and rows need no padding, so the vector of
    // width * height elements is the whole buffer.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<RGBQUAD> pixels(static_cast<std::size_t>(width) * height);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// How many pixels are clearly of one colour: that channel well above both others.
int CountDominant(const std::vector<RGBQUAD>& pixels, BYTE RGBQUAD::*channel)
{
    int count = 0;
    for (const RGBQUAD& p : pixels) {
        const int c = p.*channel;
        const int others = p.rgbRed + p.rgbGreen + p.rgbBlue - c;
        // The second condition says that the channel lies more than 40 above the mean of the other
        // two. Red 200 with green and blue 60 counts as red, since 400 > 120 + 80. White does not
        // count: 510 is not above 510 + 80. The limit of 120 drops dark pixels.
        if (c > 120 && c * 2 > others + 80)
            ++count;
    }
    return count;
}

TEST(TfrmMainTest, StartsIdleWithTheDesignedFace)
{
    Window w;
    HWND form = w.form.Handle();

    wchar_t className[64] = {};
    GetClassNameW(form, className, 64);
    EXPECT_STREQ(className, L"TfrmMain");
    EXPECT_EQ(WindowText(form), L"Vantoria.kom\u89E3\u5305\u6253\u5305\u5DE5\u5177");

    RECT client{};
    GetClientRect(form, &client);
    // The client area is two pixels wider than the banner, 423 against 421, and just as high, so
    // the window's background shows only in a strip at the right edge.
    EXPECT_EQ(client.right - client.left, 423);
    EXPECT_EQ(client.bottom - client.top, 182);

    const LONG_PTR style = GetWindowLongPtrW(form, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    // Without these styles the window has no sizing border and no minimize or maximize button,
    // which suits a face whose controls are checked at fixed pixel positions.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    // A window class may name a system colour instead of a brush, and Win32 wants the colour's
    // index plus one there, so that index 0 is not taken for no brush.
    EXPECT_EQ(GetClassLongPtrW(form, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));

    ExpectBounds(w.Bounds(TfrmMain::kBannerId), 0, 0, 421, 182);
    // The idle and busy pictures have the same rectangle, so the visible one tells the state. This
    // is why ShowsIdle and ShowsBusy each check that the other picture is hidden as well.
    ExpectBounds(w.Bounds(TfrmMain::kIdleId), 8, 158, 69, 16);
    ExpectBounds(w.Bounds(TfrmMain::kBusyId), 8, 158, 69, 16);
    EXPECT_TRUE(IsWindowVisible(w.Control(TfrmMain::kBannerId)));
    EXPECT_TRUE(w.ShowsIdle());
    EXPECT_FALSE(IsWindowVisible(w.Control(TfrmMain::kProgressId)));
    EXPECT_TRUE(w.AcceptsDrops());

    // Later controls lie over earlier ones: top first, the banner at the bottom.
    std::vector<int> fromTop;
    // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it. The order matters because
    // the status pictures, at y 158 to 174, lie inside the banner's 0 to 182 and would be covered
    // if the banner were above them.
    for (HWND child = GetWindow(form, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        fromTop.push_back(GetDlgCtrlID(child));
    EXPECT_EQ(fromTop, (std::vector<int>{TfrmMain::kProgressId, TfrmMain::kBusyId, TfrmMain::kIdleId,
                                         TfrmMain::kBannerId}));

    HICON icon = reinterpret_cast<HICON>(SendMessageW(form, WM_GETICON, ICON_BIG, 0));
    ICONINFO iconInfo{};
    ASSERT_TRUE(icon != nullptr && GetIconInfo(icon, &iconInfo));
    BITMAP iconBitmap{};
    GetObjectW(iconInfo.hbmColor, sizeof iconBitmap, &iconBitmap);
    EXPECT_EQ(iconBitmap.bmWidth, 128);
    EXPECT_EQ(iconBitmap.bmHeight, 128);
    // GetIconInfo makes new bitmaps for its caller, so both are deleted here. The icon itself
    // still belongs to the window and is left alone.
    DeleteObject(iconInfo.hbmColor);
    DeleteObject(iconInfo.hbmMask);
}

TEST(TfrmMainTest, PicturesAreDecodedWithTheirColours)
{
    Window w;
    int width = 0;
    int height = 0;
    const std::vector<RGBQUAD> banner = Pixels(w.Control(TfrmMain::kBannerId), width, height);
    ASSERT_EQ(width, 421);
    ASSERT_EQ(height, 182);
    // White ground in the lower left corner, where the status lies.
    const RGBQUAD corner = banner[static_cast<std::size_t>(175) * width + 40];
    // The sample is row 175, column 40, which is element 175 * 421 + 40 = 73715. The limit of 240
    // instead of 255 allows for a ground that is not exactly white.
    EXPECT_GT(corner.rgbRed, 240);
    EXPECT_GT(corner.rgbGreen, 240);
    EXPECT_GT(corner.rgbBlue, 240);
    EXPECT_GT(CountDominant(banner, &RGBQUAD::rgbGreen), 200) << "the green text";

    // Idle: a blue label and a green state; busy: a blue label and a red
    // state. Swapped channels would turn blue into red.
    const std::vector<RGBQUAD> idle = Pixels(w.Control(TfrmMain::kIdleId), width, height);
    // The same two variables held the banner's size, so this also proves that the idle picture was
    // read: after a failed read they would still say 421 and 182.
    ASSERT_EQ(width, 69);
    ASSERT_EQ(height, 16);
    EXPECT_GT(CountDominant(idle, &RGBQUAD::rgbBlue), 10);
    EXPECT_GT(CountDominant(idle, &RGBQUAD::rgbGreen), 10);
    // No red at all in the idle picture, and below no green in the busy one, is what tells the two
    // apart; the blue label is in both.
    EXPECT_EQ(CountDominant(idle, &RGBQUAD::rgbRed), 0);
    const std::vector<RGBQUAD> busy = Pixels(w.Control(TfrmMain::kBusyId), width, height);
    EXPECT_GT(CountDominant(busy, &RGBQUAD::rgbBlue), 10);
    EXPECT_GT(CountDominant(busy, &RGBQUAD::rgbRed), 10);
    EXPECT_EQ(CountDominant(busy, &RGBQUAD::rgbGreen), 0);
}

// Files with Chinese names, and one beyond the Basic Multilingual Plane
// (a surrogate pair in UTF-16).
const std::vector<std::pair<std::string, std::string>>& Members()
{
    // Other tests rest on this list. The outcome text of the pack test names five files, so a new
    // member changes that text. The overwrite test edits the first member, whose bytes must stay
    // different from what it writes there. The empty file covers an entry with no content.
    static const std::vector<std::pair<std::string, std::string>> members = {
        {"角色立绘.txt", "立绘 text, UTF-8 inside too\n"},
        {"地图数据.bin", SampleBytes(300000, 7)},
        {"空文件.dat", ""},
        {"mixed 名字 (1).dat", SampleBytes(5000, 8)},
        {"\xF0\xA0\x80\x80.txt", "U+20000"},
    };
    return members;
}

// Names go through PathFromUtf8 because on Windows a path made from a narrow string is read in the
// process's code page, which would spoil the Chinese names. An existing folder is accepted.
void MakeMembers(const fs::path& folder)
{
    fs::create_directories(folder);
    for (const auto& [name, bytes] : Members())
        WriteFile(folder / PathFromUtf8(name), bytes);
}

// Checks for exactly the members: the name lists must be equal, so a leftover or temporary file
// fails as much as a missing one. The names are sorted because the comparison goes by position. A
// failed ASSERT here leaves only this helper, and the calling test goes on.
void ExpectMembers(const fs::path& folder)
{
    std::vector<std::string> expected;
    for (const auto& member : Members())
        expected.push_back(member.first);
    std::sort(expected.begin(), expected.end());
    ASSERT_TRUE(fs::is_directory(folder)) << Utf8FromPath(folder);
    ASSERT_EQ(FolderNames(folder), expected);
    for (const auto& [name, bytes] : Members())
        EXPECT_EQ(ReadFile(folder / PathFromUtf8(name)), bytes) << name;
}

TEST(TfrmMainTest, DroppedFolderIsPackedIntoAnArchiveBesideIt)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / PathFromUtf8("资源包");
    MakeMembers(folder);
    Window w;

    PostDrop(w.form.Handle(), {folder});
    // The drop is only posted, so nothing has started yet. This wait pumps the messages that
    // deliver it and returns once the pack has ended and idle is shown.
    ASSERT_TRUE(w.WaitForOperations(1));
    EXPECT_TRUE(w.boxes.empty()) << w.BoxTexts();
    const fs::path archive = scratch / PathFromUtf8("资源包.Kom");
    EXPECT_TRUE(fs::is_regular_file(archive));
    EXPECT_TRUE(w.AcceptsDrops());
    // The outcome beside the idle picture: five files stored.
    EXPECT_TRUE(IsWindowVisible(w.Control(TfrmMain::kProgressId)));
    EXPECT_EQ(WindowText(w.Control(TfrmMain::kProgressId)), L"\u5DF2\u6253\u5305 5 \u4E2A\u6587\u4EF6 \u2192 \u8D44\u6E90\u5305.Kom");
    EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"资源包", "资源包.Kom"}))
        << "the temporary files are gone";

    // The archive unpacks to the same files.
    fs::rename(folder, scratch / "original");
    // The packed folder has been renamed away, so the unpack has to make it again, and the files
    // checked next can only have come from the archive.
    UnpackKom(scratch.path(), archive.filename());
    ExpectMembers(folder);
}

TEST(TfrmMainTest, DroppedArchiveIsUnpackedIntoAFolderBesideIt)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / PathFromUtf8("资源包");
    MakeMembers(folder);
    PackKom(scratch.path(), folder.filename());
    // With the folder gone, there is nothing for the unpack to overwrite, so no question is
    // expected, and the files found afterwards are the unpack's own.
    fs::remove_all(folder);
    // The extension in any letter case.
    fs::rename(scratch / PathFromUtf8("资源包.Kom"), scratch / PathFromUtf8("资源包.KOM"));
    Window w;

    PostDrop(w.form.Handle(), {scratch / PathFromUtf8("资源包.KOM")});
    ASSERT_TRUE(w.WaitForOperations(1));
    EXPECT_TRUE(w.boxes.empty()) << w.BoxTexts();
    ExpectMembers(folder);
}

TEST(TfrmMainTest, UnpackOverEditedFilesAsksOnceAndOnlyOverwriteWritesThem)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / PathFromUtf8("资源包");
    MakeMembers(folder);
    PackKom(scratch.path(), folder.filename());
    const fs::path archive = scratch / PathFromUtf8("资源包.Kom");
    const fs::path edited = folder / PathFromUtf8(Members().front().first);
    WriteFile(edited, "edited by the user");
    // The question names the file, as the window's catalog says it.
    kom::SpeakLanguage(kom::ui::kWindowLanguage);
    Window w;

    // Cancel, the default: nothing written, idle, and the window says so.
    w.answer = IDCANCEL;
    PostDrop(w.form.Handle(), {archive});
    ASSERT_TRUE(PumpUntil([&] { return !w.boxes.empty() && w.ShowsIdle(); }));
    ASSERT_EQ(w.boxes.size(), 1u) << w.BoxTexts();
    EXPECT_EQ(w.boxes[0].text,
              kom::WideFromUtf8("「资源包」中的「" + Members().front().first + "」与存档中的不同，要覆盖吗？"));
    EXPECT_EQ(w.boxes[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(w.boxes[0].words, (std::vector<std::wstring>{L"\u8986\u76D6", L"\u53D6\u6D88"}));
    EXPECT_TRUE(w.boxes[0].busyShown);
    EXPECT_EQ(ReadFile(edited), "edited by the user");
    EXPECT_TRUE(IsWindowVisible(w.Control(TfrmMain::kProgressId)));
    EXPECT_EQ(WindowText(w.Control(TfrmMain::kProgressId)), kom::WideFromUtf8("已取消，未写入任何文件"))
        << "cancel says that nothing was written";
    EXPECT_EQ(w.operationsEnded, 0) << "no unpack ran";

    // 覆盖: the archive's bytes are written.
    w.answer = IDOK;
    PostDrop(w.form.Handle(), {archive});
    ASSERT_TRUE(w.WaitForOperations(1));
    EXPECT_EQ(w.boxes.size(), 2u) << w.BoxTexts();
    ExpectMembers(folder);

    // Nothing differs now: no question.
    PostDrop(w.form.Handle(), {archive});
    ASSERT_TRUE(w.WaitForOperations(2));
    EXPECT_EQ(w.boxes.size(), 2u) << w.BoxTexts();
}

TEST(TfrmMainTest, PackOverAnArchiveWithEntriesLeftOutAsksKeepDropOrCancel)
{
    // The question names the entries, as the window's catalog says it.
    kom::SpeakLanguage(kom::ui::kWindowLanguage);
    ScratchFolder scratch;
    const fs::path folder = scratch / PathFromUtf8("资源包");
    const fs::path archive = scratch / PathFromUtf8("资源包.Kom");
    // Entries equal but for letter case are one file on Windows: their
    // unpack holds one of them, and a pack of it would leave the other out.
    WriteFile(archive, HandMadeArchive({{"A.txt", ZlibStream("upper"), "", "5"},
                                        {"a.txt", ZlibStream("lower"), "", "5"},
                                        {"b.txt", ZlibStream("b"), "", "1"},
                                        {"c.txt", ZlibStream("c"), "", "1"}}));
    UnpackKom(scratch.path(), archive.filename());
    fs::remove(folder / "c.txt");   // as if an unpack had stopped before it
    WriteFile(folder / "b.txt", "b, edited");
    const std::string previous = ReadFile(archive);
    Window w;

    // Cancel (Escape, closing the box): the archive as it was, idle, and the
    // window says so.
    w.answer = IDCANCEL;
    PostDrop(w.form.Handle(), {folder});
    ASSERT_TRUE(PumpUntil([&] { return !w.boxes.empty() && w.ShowsIdle(); }));
    ASSERT_EQ(w.boxes.size(), 1u) << w.BoxTexts();
    const std::wstring text = w.boxes[0].text;
    EXPECT_EQ(text.rfind(kom::WideFromUtf8("「资源包.Kom」中有 2 个文件在「资源包」里没有：\nA.txt\nc.txt\n要在存档中保留它们吗？\n保留："), 0),
              0u)
        << kom::Utf8FromPath(fs::path(text));
    EXPECT_EQ(w.boxes[0].type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1));
    EXPECT_EQ(w.boxes[0].words, (std::vector<std::wstring>{L"\u4FDD\u7559", L"\u4E0D\u4FDD\u7559", L"\u53D6\u6D88"}));
    EXPECT_TRUE(w.boxes[0].busyShown);
    EXPECT_EQ(ReadFile(archive), previous);
    EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"资源包", "资源包.Kom"}));
    EXPECT_TRUE(IsWindowVisible(w.Control(TfrmMain::kProgressId)));
    EXPECT_EQ(WindowText(w.Control(TfrmMain::kProgressId)), kom::WideFromUtf8("已取消，未写入任何文件"))
        << "cancel says that nothing was written";
    EXPECT_EQ(w.operationsEnded, 0) << "no pack ran";

    // 保留 (Yes, the default): the edited file written back, the entries
    // without a file kept in their places.
    w.answer = IDYES;
    PostDrop(w.form.Handle(), {folder});
    ASSERT_TRUE(w.WaitForOperations(1));
    EXPECT_EQ(w.boxes.size(), 2u) << w.BoxTexts();
    const ArchiveIndex kept = IndexOf(ReadFile(archive));
    ASSERT_EQ(kept.entries.size(), 4u);
    EXPECT_EQ(kept.entries[0].name, "A.txt");
    EXPECT_EQ(kept.entries[3].name, "c.txt");

    // 不保留 (No): the archive holds the folder's files and nothing else.
    w.answer = IDNO;
    PostDrop(w.form.Handle(), {folder});
    ASSERT_TRUE(w.WaitForOperations(2));
    EXPECT_EQ(w.boxes.size(), 3u) << w.BoxTexts();
    EXPECT_EQ(IndexOf(ReadFile(archive)).entries.size(), 2u);

    // Nothing left out now: no question.
    PostDrop(w.form.Handle(), {folder});
    ASSERT_TRUE(w.WaitForOperations(3));
    EXPECT_EQ(w.boxes.size(), 3u) << w.BoxTexts();
}

// Drives a real message box shown on this thread from the thread itself. A
// thread timer's ticks come through the box's own message loop, after all
// that was posted to the box: at a tick the box, if shown, is shown with its
// words and waits for input, whichever window of the display has the focus;
// it is handed to `inspect` and then to `answer`. At the next tick all that
// the answer posted has been handled: a box still open then ignored its
// answer, and is ended so that the test fails instead of waiting.
class BoxOnThisThread {
public:
    BoxOnThisThread(std::function<void(HWND box)> inspect, std::function<void(HWND box)> answer)
        : inspect_(std::move(inspect)), answer_(std::move(answer))
    {
        tBox = this;
        timer_ = SetTimer(nullptr, 0, 10, &BoxOnThisThread::Tick);
    }
    ~BoxOnThisThread()
    {
        KillTimer(nullptr, timer_);
        tBox = nullptr;
    }
    BoxOnThisThread(const BoxOnThisThread&) = delete;
    BoxOnThisThread& operator=(const BoxOnThisThread&) = delete;

    bool Answered() const { return answered_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (tBox != nullptr)
            tBox->Look();
    }

    void Look()
    {
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &BoxOnThisThread::ShownBox, reinterpret_cast<LPARAM>(&box));
        if (box == nullptr || ended_)
            return;
        if (!answered_) {
            answered_ = true;
            inspect_(box);
            answer_(box);
        } else {
            ended_ = true;
            ADD_FAILURE() << "the box is still open after its answer";
            EndDialog(box, 0);
        }
    }

    static BOOL CALLBACK ShownBox(HWND window, LPARAM found)
    {
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        if (std::wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window))
            return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }

    static thread_local BoxOnThisThread* tBox;
    std::function<void(HWND)> inspect_;
    std::function<void(HWND)> answer_;
    UINT_PTR timer_ = 0;
    bool answered_ = false;
    bool ended_ = false;
};

thread_local BoxOnThisThread* BoxOnThisThread::tBox = nullptr;

// The message box of that thread with that caption once it is shown (set
// up: its buttons' words set and centred before it shows), or null after a
// minute. Only a box of this process is taken: other tests may show boxes
// with the same caption at the same time.
HWND WaitForBox(DWORD thread, const std::wstring& caption)
{
    for (int tries = 0; tries < 6000; ++tries) {
        HWND box = nullptr;
        while ((box = FindWindowExW(nullptr, box, L"#32770", caption.c_str())) != nullptr)
            if (GetWindowThreadProcessId(box, nullptr) == thread && IsWindowVisible(box))
                break;
        if (box != nullptr)
            return box;
        Sleep(10);
    }
    return nullptr;
}

// Shows a real message box on this thread, hands it to `inspect` once it
// waits for input and then to `answer` (which makes it end); returns what
// the box returned.
int WithRealBox(const std::wstring& text, const std::wstring& caption, UINT type,
                const std::vector<std::wstring>& words, const std::function<void(HWND box)>& inspect,
                const std::function<void(HWND box)>& answer, HWND owner = nullptr)
{
    const BoxOnThisThread driver(inspect, answer);
    const int result = TfrmMain::SystemMessageBox(owner, text, caption, type, words);
    EXPECT_TRUE(driver.Answered()) << "the box never waited for input";
    return result;
}

// A key press on a box, as its dialog takes it from the keyboard: posted to
// the box itself, which holds or lacks the focus as the display's other
// windows come and go.
void PressKey(HWND box, WPARAM key)
{
    PostMessageW(box, WM_KEYDOWN, key, 0);
    PostMessageW(box, WM_KEYUP, key, 0xC0000000);
}

// Each question as the window asks it, answered by Return, Escape and
// closing, with the box as shown or with the focus gone from it (as when
// another window that comes up on the display the box shares takes it, at
// any moment): every answer is No.
void ExpectQuestionsAnswerNo(bool focusGone)
{
    SCOPED_TRACE(focusGone ? "the focus gone from the box" : "the box as shown");
    struct Question {
        std::string yes;
        std::string no;
    };
    for (const Question& q : {Question{kom::ui::kYesWord, kom::ui::kNoWord},
                              Question{kom::ui::kOverwriteWord, kom::ui::kCancelWord}}) {
        SCOPED_TRACE(q.yes);
        const std::vector<std::wstring> words = {kom::WideFromUtf8(q.yes), kom::WideFromUtf8(q.no)};
        const UINT type = MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2;
        const std::vector<std::pair<const char*, std::function<void(HWND)>>> answers = {
            {"Return", [](HWND box) { PressKey(box, VK_RETURN); }},
            {"Escape", [](HWND box) { PressKey(box, VK_ESCAPE); }},
            {"close", [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }},
        };
        for (const auto& [how, answer] : answers) {
            SCOPED_TRACE(how);
            const int result = WithRealBox(
                L"question", L"komdrop test question", type, words,
                [&](HWND box) {
                    if (focusGone)
                        SetFocus(nullptr);
                    EXPECT_EQ(WindowText(GetDlgItem(box, IDOK)), words[0]);
                    EXPECT_EQ(WindowText(GetDlgItem(box, IDCANCEL)), words[1]);
                    // The default button is drawn so, and Return presses it; when the
                    // box has the focus, the default button has it.
                    const auto style = [&](int id) { return GetWindowLongW(GetDlgItem(box, id), GWL_STYLE) & 0x0F; };
                    EXPECT_EQ(style(IDCANCEL), BS_DEFPUSHBUTTON);
                    EXPECT_EQ(style(IDOK), BS_PUSHBUTTON);
                    if (GetFocus() != nullptr) {
                        EXPECT_EQ(GetFocus(), GetDlgItem(box, IDCANCEL));
                    }
                },
                answer);
            EXPECT_EQ(result, IDCANCEL);
        }
        // The other button is there to be chosen.
        EXPECT_EQ(WithRealBox(L"question", L"komdrop test question", type, words, [](HWND) {},
                              [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }),
                  IDOK);
    }

    // The question of three answers before a pack leaves entries out:
    // Return keeps them (the first, the default); Escape and closing cancel.
    const std::vector<std::wstring> three = {kom::WideFromUtf8(kom::ui::KeepWord()),
                                             kom::WideFromUtf8(kom::ui::DropWord()),
                                             kom::WideFromUtf8(kom::ui::kCancelWord)};
    const UINT type = MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1;
    const std::vector<std::tuple<const char*, std::function<void(HWND)>, int>> answers = {
        {"Return", [](HWND box) { PressKey(box, VK_RETURN); }, IDYES},
        {"Escape", [](HWND box) { PressKey(box, VK_ESCAPE); }, IDCANCEL},
        {"close", [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, IDCANCEL},
        {"the second button", [](HWND box) { PostMessageW(box, WM_COMMAND, IDNO, 0); }, IDNO},
    };
    for (const auto& [how, answer, expected] : answers) {
        SCOPED_TRACE(how);
        const int result = WithRealBox(
            L"question", L"komdrop test question", type, three,
            [&](HWND box) {
                if (focusGone)
                    SetFocus(nullptr);
                EXPECT_EQ(WindowText(GetDlgItem(box, IDYES)), three[0]);
                EXPECT_EQ(WindowText(GetDlgItem(box, IDNO)), three[1]);
                EXPECT_EQ(WindowText(GetDlgItem(box, IDCANCEL)), three[2]);
                EXPECT_EQ(GetWindowLongW(GetDlgItem(box, IDYES), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
            },
            answer);
        EXPECT_EQ(result, expected);
    }
}

// Two tests, so that the boxes of each (two seconds apiece under Wine) are
// shown side by side in a parallel run.
TEST(TfrmMainTest, QuestionsDefaultToNoAndEscapeReturnAndClosingAnswerNo)
{
    ExpectQuestionsAnswerNo(false);
}

TEST(TfrmMainTest, QuestionsAnswerNoWithTheFocusGoneFromTheBox)
{
    ExpectQuestionsAnswerNo(true);
}

// Every edge of a box on the work area.
void ExpectInside(const RECT& bounds, const RECT& work)
{
    EXPECT_GE(bounds.left, work.left);
    EXPECT_GE(bounds.top, work.top);
    EXPECT_LE(bounds.right, work.right);
    EXPECT_LE(bounds.bottom, work.bottom);
}

// Sets the work area for as long as it lives, as a taskbar does.
class TWorkArea {
public:
    explicit TWorkArea(RECT area)
    {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &previous_, 0);
        set_ = SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0) != FALSE;
    }
    ~TWorkArea()
    {
        if (set_)
            SystemParametersInfoW(SPI_SETWORKAREA, 0, &previous_, 0);
    }
    TWorkArea(const TWorkArea&) = delete;
    TWorkArea& operator=(const TWorkArea&) = delete;

private:
    RECT previous_{};
    bool set_ = false;
};

TEST(TfrmMainTest, ErrorBoxOfFourteenDamagedEntriesFitsTheWorkArea)
{
    // The first name has no place to break: the box shows ten names.
    std::vector<DamagedEntry> ascii{{std::string(240, 'x') + ".xml", "data error"}};
    for (int i = 0; i < 13; ++i)
        ascii.push_back({"item_" + std::to_string(i) + "_with_a_rather_long_name_that_modders_give_their_files.xml",
                         "data error: invalid stored block lengths"});
    // Long Chinese names with '?', which Windows cannot hold and kom escapes
    // nothing of: the lines the system's box breaks again multiply.
    std::string unbroken;
    for (int i = 0; i < 60; ++i)
        unbroken += "剧";
    std::vector<DamagedEntry> chinese{{unbroken + "?.xml", "data error"}};
    for (int i = 0; i < 13; ++i)
        chinese.push_back({"剧情任务?第" + std::to_string(i) + "章_主角与同伴在古老神殿深处的对话文本?最终修订版本.xml",
                           "数据错误：invalid stored block lengths"});
    struct Case {
        const char* what;
        std::vector<DamagedEntry> damaged;
        RECT area;   // the work area; empty: the screen's own
    };
    const std::vector<Case> cases = {
        {"ASCII names", ascii, {}},
        {"Chinese names", chinese, {}},
        {"ASCII names, 1024 x 700", ascii, {0, 0, 1024, 700}},
        {"Chinese names, 1024 x 700", chinese, {0, 0, 1024, 700}},
        {"Chinese names, 800 x 480 below a panel", chinese, {0, 40, 800, 520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<TWorkArea> area;
        if (c.area.right > 0)
            area.emplace(c.area);
        const std::string text = kom::ui::FailureText(
            kom::ui::OperationKind::Unpack,
            std::make_exception_ptr(DamagedEntriesError("C:\\game\\data\\14 damaged.kom", c.damaged)));
        RECT work{};
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
        if (c.area.right > 0) {
            ASSERT_EQ(work.right, c.area.right) << "the work area cannot be set here";
            ASSERT_EQ(work.bottom, c.area.bottom) << "the work area cannot be set here";
        }
        RECT bounds{};
        WithRealBox(kom::WideFromUtf8(text), L"komdrop test error box", MB_OK | MB_ICONERROR, {},
                    [&](HWND box) { GetWindowRect(box, &bounds); },
                    [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); });
        const LONG workWidth = work.right - work.left;
        EXPECT_LE(bounds.right - bounds.left, workWidth - 2 * kom::ui::kBoxMargin)
            << "on a work area " << workWidth << " pixels wide";
        // Every edge, the title and the OK button with them, on the work area.
        ExpectInside(bounds, work);
    }
}

TEST(TfrmMainTest, EveryBoxIsCentredOverTheWindowInsideTheWorkArea)
{
    ScratchFolder scratch;
    WriteFile(scratch / "a.kom", "");
    WriteFile(scratch / "notes.txt", "text");
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    auto nothing = [](const fs::path&, const fs::path&, const OperationOptions&) { return fs::path(); };
    // Three files differ, in a folder that exists; in any other, the
    // count fails.
    auto three = [](const fs::path& folder, const fs::path&, const OperationOptions&) {
        if (!fs::is_directory(folder))
            throw Error(folder, "no such folder");
        return std::vector<std::string>{"a", "b", "c"};
    };
    struct Case {
        const char* what;
        POINT at;            // the window's place
        std::function<void(TfrmMain&)> start;
        const wchar_t* caption;
    };
    const std::vector<Case> cases = {
        {"a drop of two items", {500, 300},
         [&](TfrmMain& form) { PostDrop(form.Handle(), {scratch / "a.kom", scratch / "notes.txt"}); }, L"\u63D0\u793A"},
        {"the summary of two paths given at start", {500, 300},
         [&](TfrmMain& form) { form.OpenWith({scratch / "notes.txt", scratch / "notes.txt"}); }, L"\u63D0\u793A"},
        {"an unknown item given at start", {120, 500},
         [&](TfrmMain& form) { form.OpenWith({scratch / "notes.txt"}); }, L"\u574F\u6389\u4E86"},
        {"the overwrite question", {640, 90},
         [&](TfrmMain& form) { PostDrop(form.Handle(), {scratch / "a.kom"}); }, L"\u63D0\u793A"},
        {"an error box", {300, 420},
         [&](TfrmMain& form) { form.OpenWith({scratch / "missing" / "a.kom"}); }, TfrmMain::kCaption},
        // Near the screen's corner: as near the centre as the work area lets it.
        {"a box over a window in the corner", {work.left, work.top},
         [&](TfrmMain& form) { form.OpenWith({scratch / "notes.txt"}); }, L"\u574F\u6389\u4E86"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kom::ui::Operations operations{nothing, nothing, three};
        TfrmMain form(GetModuleHandleW(nullptr), operations);
        SetWindowPos(form.Handle(), nullptr, c.at.x, c.at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        form.Show(SW_SHOWNOACTIVATE);
        PumpWaiting();
        RECT window{};
        GetWindowRect(form.Handle(), &window);

        std::atomic<bool> seen{false};
        RECT bounds{};
        const DWORD thread = GetCurrentThreadId();
        std::thread watcher([&] {
            HWND box = WaitForBox(thread, c.caption);
            if (box != nullptr) {
                GetWindowRect(box, &bounds);
                PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
                PostMessageW(box, WM_CLOSE, 0, 0);
            }
            seen = true;
        });
        c.start(form);
        const bool ended = PumpUntil([&] { return seen.load(); });
        watcher.join();
        ASSERT_TRUE(ended);
        ASSERT_NE(bounds.right, 0) << "no box appeared";
        PumpWaiting();

        const LONG width = bounds.right - bounds.left;
        const LONG height = bounds.bottom - bounds.top;
        const LONG centreX = std::clamp<LONG>((window.left + window.right) / 2, work.left + width / 2,
                                              work.right - (width - width / 2));
        const LONG centreY = std::clamp<LONG>((window.top + window.bottom) / 2, work.top + height / 2,
                                              work.bottom - (height - height / 2));
        EXPECT_NEAR((bounds.left + bounds.right) / 2, centreX, 1) << "the window at " << c.at.x << "," << c.at.y;
        EXPECT_NEAR((bounds.top + bounds.bottom) / 2, centreY, 1) << "the window at " << c.at.x << "," << c.at.y;
        ExpectInside(bounds, work);
    }
}

TEST(TfrmMainTest, DroppedPathOfMoreThan254CharactersIsUsedWhole)
{
    ScratchFolder scratch;
    fs::path dropped = scratch.path();
    // Each round adds 15 characters, a separator and a part of 14, so the path ends just above
    // 300. That is beyond the 254 of the test's name and beyond MAX_PATH, 260, as well.
    while (dropped.wstring().size() <= 300)
        dropped /= L"\u76EE\u5F55-folder-part";
    ASSERT_NO_THROW(fs::create_directories(dropped));
    fs::path packed;
    auto pack = [&](const fs::path& folder, const fs::path& name, const OperationOptions&) {
        // Joins the two parts the window passes and keeps the result, so a path cut short anywhere
        // would show. It is written on the worker and read by the test only after the atomic count
        // has shown that the operation ended.
        return packed = folder / name;
    };
    auto unpack = [](const fs::path&, const fs::path&, const OperationOptions&) { return fs::path(); };
    Window w({unpack, pack});

    PostDrop(w.form.Handle(), {dropped});
    ASSERT_TRUE(w.WaitForOperations(1));
    EXPECT_TRUE(w.boxes.empty()) << w.BoxTexts();
    EXPECT_EQ(packed, dropped);
}

TEST(TfrmMainTest, TwoItemsShowTheOneItemMessageAndStartNothing)
{
    ScratchFolder scratch;
    WriteFile(scratch / "a.kom", "");
    fs::create_directory(scratch / "folder");
    std::atomic<int> calls{0};
    auto count = [&](const fs::path&, const fs::path&, const OperationOptions&) {
        ++calls;
        return fs::path();
    };
    // The same counter stands in for unpack and pack, since the drop holds one item of each kind
    // and neither may be started.
    Window w({count, count});

    PostDrop(w.form.Handle(), {scratch / "a.kom", scratch / "folder"});
    ASSERT_TRUE(PumpUntil([&] { return !w.boxes.empty(); }));
    // Another round of messages after the box gives a second box or a wrongly started operation
    // the chance to show before the checks.
    PumpWaiting();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].text, L"\u6BCF\u6B21\u4EC5\u80FD\u62D6\u5165\u4E00\u4E2A\u6587\u4EF6\u6216\u6587\u4EF6\u5939");
    EXPECT_EQ(w.boxes[0].caption, L"\u63D0\u793A");
    EXPECT_EQ(w.boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(w.boxOwners[0], w.form.Handle()) << "the box belongs to the window";
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(w.ShowsIdle());
}

TEST(TfrmMainTest, UnknownItemShowsTheUnknownItemMessage)
{
    ScratchFolder scratch;
    WriteFile(scratch / "notes.txt", "text");
    Window w;

    PostDrop(w.form.Handle(), {scratch / "notes.txt"});
    ASSERT_TRUE(PumpUntil([&] { return !w.boxes.empty(); }));
    EXPECT_EQ(w.boxes[0].text, kom::WideFromUtf8(kom::ui::kUnknownItemText));
    EXPECT_EQ(w.boxes[0].caption, L"\u574F\u6389\u4E86");
    EXPECT_EQ(w.boxes[0].type, static_cast<UINT>(MB_OK));
    // The folder still holds only the dropped file, so nothing was made beside it.
    EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"notes.txt"}));
}

TEST(TfrmMainTest, FailedOperationShowsItsErrorThenTheWindowIsIdleAndUsable)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "data.kom");   // taken for an archive; cannot be opened as one
    Window w;

    PostDrop(w.form.Handle(), {scratch / "data.kom"});
    // The archive cannot be opened: the count of files it would replace,
    // taken before any unpack, already fails, and that error is shown.
    ASSERT_TRUE(PumpUntil([&] { return w.boxes.size() == 1 && w.ShowsIdle(); }));
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(w.boxes[0].caption, std::wstring(TfrmMain::kCaption));
    EXPECT_NE(w.boxes[0].text.find((scratch / "data.kom").wstring()), std::wstring::npos)
        << "the error names the archive";
    EXPECT_TRUE(w.boxes[0].busyShown) << "the error comes before idle";
    // rfind with position 0 can only match at the very start, so this asks whether the text begins
    // with that line.
    EXPECT_EQ(w.boxes[0].text.rfind(L"\u89E3\u5305\u5931\u8D25\n", 0), 0u)
        << "led by a Chinese line saying the unpack failed";
    EXPECT_FALSE(IsWindowVisible(w.Control(TfrmMain::kProgressId))) << "no outcome after a failure";
    EXPECT_TRUE(w.AcceptsDrops());

    // The next drop works.
    MakeMembers(scratch / "next");
    PostDrop(w.form.Handle(), {scratch / "next"});
    ASSERT_TRUE(w.WaitForOperations(1));   // the first drop ran no unpack
    EXPECT_EQ(w.boxes.size(), 1u) << w.BoxTexts();
    EXPECT_TRUE(fs::is_regular_file(scratch / "next.Kom"));
}

TEST(TfrmMainTest, WhileBusyItShowsTheShareOfBytesAndRefusesDropsAndClosingCanBeDeclined)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "first");
    fs::create_directory(scratch / "second");
    // A manual reset event, not set at first: the pack waits on it, and once set it stays set.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<fs::path> started;
    auto pack = [&](const fs::path&, const fs::path& name, const OperationOptions& options) {
        started.push_back(name);
        // The share follows the bytes worked, not the entries finished: 1000 + 480 of 4000 is 37%.
        // The later Advanced(1, 1000) stands for only 25% and must not pull the share back. The 4
        // entries are the number in the outcome text.
        options.progress->Started(4, 4000);
        options.progress->Worked(1000);
        options.progress->Worked(480);   // inside the second entry
        options.progress->Advanced(1, 1000);
        // Holds the pack so that the window stays busy while the test tries a drop and a close.
        // The limit of a minute keeps a failed test from waiting without end.
        WaitForSingleObject(release, 60000);
        options.progress->Advanced(4, 4000);
        return fs::path(name) += ".Kom";
    };
    Window w({pack, pack});
    HWND progress = w.Control(TfrmMain::kProgressId);

    PostDrop(w.form.Handle(), {scratch / "first"});
    ASSERT_TRUE(PumpUntil([&] { return WindowText(progress) == L"37%"; }));
    EXPECT_TRUE(w.ShowsBusy());
    EXPECT_TRUE(IsWindowVisible(progress));
    EXPECT_FALSE(w.AcceptsDrops());

    // Closing asks; no goes on.
    PostDrop(w.form.Handle(), {scratch / "second"});
    w.answer = IDCANCEL;
    // Posted after the second drop, so the window gets the drop first. By the time the question is
    // recorded the drop has been dealt with, and a message box about it would have made a second
    // record.
    PostMessageW(w.form.Handle(), WM_CLOSE, 0, 0);
    PumpWaiting();
    ASSERT_EQ(w.boxes.size(), 1u) << w.BoxTexts();
    EXPECT_EQ(w.boxes[0].text, L"\u6B63\u5728\u5904\u7406\uFF0C\u786E\u5B9A\u8981\u53D6\u6D88\u5E76\u9000\u51FA\u5417\uFF1F");
    // 否 is the default button; Cancel takes Escape and the close button.
    EXPECT_EQ(w.boxes[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(w.boxes[0].words, (std::vector<std::wstring>{L"\u662F", L"\u5426"}));
    EXPECT_EQ(w.boxOwners[0], w.form.Handle());
    EXPECT_TRUE(IsWindow(w.form.Handle())) << "no closes nothing";
    EXPECT_TRUE(w.ShowsBusy());

    SetEvent(release);
    ASSERT_TRUE(w.WaitForOperations(1));
    // The vector is filled on the worker, so it is read only after the operation's end has been
    // seen. One name in it means that the second folder was neither started at once nor kept for
    // later.
    EXPECT_EQ(started, (std::vector<fs::path>{"first"})) << "the second drop is refused";
    EXPECT_EQ(w.boxes.size(), 1u) << w.BoxTexts();
    EXPECT_EQ(WindowText(progress), L"\u5DF2\u6253\u5305 4 \u4E2A\u6587\u4EF6 \u2192 first.Kom")
        << "the outcome replaces the share";
    EXPECT_TRUE(IsWindowVisible(progress));
    EXPECT_TRUE(w.AcceptsDrops());

    // Idle: closing asks nothing.
    PostMessageW(w.form.Handle(), WM_CLOSE, 0, 0);
    PumpWaiting();
    EXPECT_FALSE(IsWindow(w.form.Handle()));
    EXPECT_EQ(w.boxes.size(), 1u) << w.BoxTexts();
    // Closed only now that the pack, which waits on it, has ended.
    CloseHandle(release);
}

// Forwards an operation's progress and, at the first bytes worked, holds
// the operation there until it is asked to stop or let go: a long operation
// that is surely still running when the window is closed.
class HoldingObserver final : public ProgressObserver {
public:
    HoldingObserver(const OperationOptions& options, HANDLE letGo) : options_(options), letGo_(letGo) {}
    void Started(std::size_t entries, std::uint64_t bytes) override { options_.progress->Started(entries, bytes); }
    void Advanced(std::size_t entries, std::uint64_t bytes) override { options_.progress->Advanced(entries, bytes); }
    void Worked(std::uint64_t bytes) override
    {
        options_.progress->Worked(bytes);
        // Only the first call finds false and goes on to wait; later ones, from whichever thread,
        // return at once. The progress is forwarded before this, so the window hears of the bytes
        // even while the operation is held.
        if (held_.exchange(true))
            return;
        // Waits in slices of 10 ms so that a stop is noticed soon, though nothing signals the
        // event for it. Any result other than a timeout ends the wait.
        while (!options_.stop->load() && WaitForSingleObject(letGo_, 10) == WAIT_TIMEOUT) {
        }
    }

private:
    // These are the options as the operation received them, not the copy whose progress points to
    // this observer. Forwarding through that copy would call this observer again without end. As a
    // reference it needs them to outlive the observer.
    const OperationOptions& options_;
    HANDLE letGo_;
    std::atomic<bool> held_{false};
};

TEST(TfrmMainTest, ClosingDuringAPackAsksAndYesStopsItLeavingThePreviousArchiveAndClosing)
{
    for (const int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer == IDOK ? "yes" : "no");
        ScratchFolder scratch;
        const fs::path folder = scratch / PathFromUtf8("资源包");
        MakeMembers(folder);
        const fs::path archive = scratch / PathFromUtf8("资源包.Kom");
        const std::string previous = "the previous archive, kept byte for byte";
        WriteFile(archive, previous);
        HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The order of the declarations matters, because destruction runs backwards: first
        // letGoAtEnd sets the event, then the window goes and can wait for its pack, and only then
        // is the handle closed. A failed ASSERT leaves along the same path.
        struct Handle {
            HANDLE handle;
            ~Handle() { CloseHandle(handle); }
        } ownsLetGo{letGo};
        auto pack = [letGo](const fs::path& parent, const fs::path& name, const OperationOptions& options) {
            // The observer lives in this call and is handed to PackKom through a changed copy of
            // the options. The copy keeps the window's other settings, the stop flag among them,
            // so a yes to the question still reaches the pack.
            HoldingObserver holding(options, letGo);
            OperationOptions held = options;
            held.progress = &holding;
            return PackKom(parent, name, held).archive;
        };
        auto unpack = [](const fs::path&, const fs::path&, const OperationOptions&) { return fs::path(); };
        Window w({unpack, pack});
        // However the test ends, the held pack is let go before the window
        // waits for it.
        struct LetGo {
            HANDLE event;
            ~LetGo() { SetEvent(event); }
        } letGoAtEnd{letGo};

        PostDrop(w.form.Handle(), {folder});
        ASSERT_TRUE(PumpUntil([&] { return w.ShowsBusy(); }));
        w.answer = answer;
        PostMessageW(w.form.Handle(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return !w.boxes.empty(); }));
        EXPECT_EQ(w.boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
        if (answer == IDOK) {
            ASSERT_TRUE(PumpUntil([&] { return !IsWindow(w.form.Handle()); })) << "the window closes";
            // The pack had ended by the time the window was gone; it was not left running behind
            // it.
            EXPECT_EQ(w.operationsEnded, 1);
            EXPECT_EQ(w.boxes.size(), 1u) << "no error box for a stop that was asked for\n" << w.BoxTexts();
            EXPECT_EQ(ReadFile(archive), previous);
            EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"资源包", "资源包.Kom"}))
                << "no temporary or partial file";
        } else {
            EXPECT_TRUE(w.ShowsBusy());
            // The question has been answered no by now and the pack is still held. Only this lets
            // it run to its end, so the changed archive below proves that declining did not stop
            // it.
            SetEvent(letGo);
            ASSERT_TRUE(w.WaitForOperations(1));
            EXPECT_TRUE(IsWindow(w.form.Handle()));
            EXPECT_EQ(w.boxes.size(), 1u) << w.BoxTexts();
            EXPECT_NE(ReadFile(archive), previous) << "the pack went on";
            fs::rename(folder, scratch / "original");
            UnpackKom(scratch.path(), archive.filename());
            ExpectMembers(folder);
        }
    }
}

// The question on closing holds every commit until it is answered: the
// work ends while it is open, and only no lets its result take its place.
TEST(TfrmMainTest, WorkThatEndsWhileTheCloseQuestionIsOpenCommitsOnlyOnNo)
{
    for (const bool packing : {true, false}) {
        for (const int answer : {IDOK, IDCANCEL}) {
            SCOPED_TRACE(std::string(packing ? "pack" : "unpack") + (answer == IDOK ? ", yes" : ", no"));
            ScratchFolder scratch;
            const fs::path folder = scratch / PathFromUtf8("资源包");
            const fs::path archive = scratch / PathFromUtf8("资源包.Kom");
            MakeMembers(folder);
            PackKom(scratch.path(), folder.filename());
            // Read before the branch, since the unpack case keeps this archive as its source. The
            // pack case puts plain text in its place, so any commit shows as changed bytes. The
            // unpack case removes the folder, so any member found in it later comes from the
            // unpack.
            std::string previous = ReadFile(archive);
            if (packing)
                WriteFile(archive, previous = "the previous archive, kept byte for byte");
            else
                fs::remove_all(folder);
            HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            struct Handle {
                HANDLE handle;
                ~Handle() { CloseHandle(handle); }
            } ownsLetGo{letGo};
            // Wraps either operation in the same way: its progress goes through a HoldingObserver,
            // which stops it at the first bytes until the question is open.
            auto held = [letGo](const auto& operation) {
                return [letGo, operation](const fs::path& parent, const fs::path& name, const OperationOptions& options) {
                    HoldingObserver holding(options, letGo);
                    OperationOptions heldOptions = options;
                    heldOptions.progress = &holding;
                    heldOptions.threads = 1;   // one file at a time, held before its commit
                    return operation(parent, name, heldOptions);
                };
            };
            kom::ui::Operations operations = kom::ui::LibraryOperations();
            // Only unpack and pack are given again, so the library's differing and leftOut are
            // dropped and the question on closing is the box this test looks at. The right side is
            // complete before the assignment, so reading the old members in it works.
            operations = {held(operations.unpack), held(operations.pack)};
            Window w(operations);
            struct LetGo {
                HANDLE event;
                ~LetGo() { SetEvent(event); }
            } letGoAtEnd{letGo};

            // While the question is open: the work goes on to its end, where
            // it waits to commit; what is in place then is what it was.
            bool waited = false;
            std::vector<std::string> namesWhileAsked;
            std::string archiveWhileAsked;
            // Runs on the window's thread, from within the box callback, so the window has no
            // answer yet while this waits for the worker.
            w.whileAsked = [&] {
                SetEvent(letGo);
                CommitGate& gate = *w.form.CommitBarrier();
                // Ends when the work waits at the gate, or when the operation has ended without
                // waiting there. The second condition keeps the loop from running forever if a
                // commit is not held; waited then stays false and the test fails below.
                while (gate.Waiting() == 0 && w.operationsEnded == 0)
                    std::this_thread::yield();
                waited = gate.Waiting() > 0;
                // The unpack may not have made its folder yet, which counts as no names. In the
                // unpack case a name that starts with a dot is accepted further down, and any
                // other would be a member already in its place.
                namesWhileAsked = fs::is_directory(folder) ? FolderNames(folder) : std::vector<std::string>{};
                archiveWhileAsked = ReadFile(archive);
            };
            PostDrop(w.form.Handle(), {packing ? folder : archive});
            ASSERT_TRUE(PumpUntil([&] { return w.ShowsBusy(); }));
            w.answer = answer;
            PostMessageW(w.form.Handle(), WM_CLOSE, 0, 0);
            ASSERT_TRUE(PumpUntil([&] { return !w.boxes.empty(); }));
            EXPECT_TRUE(waited) << "the work committed while the question was open";
            EXPECT_EQ(archiveWhileAsked, previous);
            if (!packing)
                for (const std::string& name : namesWhileAsked)
                    EXPECT_EQ(name.front(), '.') << "a file in place while the question was open: " << name;

            if (answer == IDOK) {
                ASSERT_TRUE(PumpUntil([&] { return !IsWindow(w.form.Handle()); })) << "the window closes";
                // After yes the archive is unchanged in both cases: a pack must not have replaced
                // it, and an unpack only reads it.
                EXPECT_EQ(ReadFile(archive), previous);
                if (packing)
                    EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"资源包", "资源包.Kom"}));
                else
                    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{}) << "no file of the unpack";
            } else {
                ASSERT_TRUE(w.WaitForOperations(1));
                EXPECT_TRUE(IsWindow(w.form.Handle()));
                if (packing) {
                    EXPECT_NE(ReadFile(archive), previous) << "the pack was committed";
                    fs::rename(folder, scratch / "original");
                    UnpackKom(scratch.path(), archive.filename());
                }
                // Serves both cases: after a pack these are the files unpacked again from the new
                // archive, and after an unpack those that the window wrote itself once no had let
                // the commits through.
                ExpectMembers(folder);
            }
        }
    }
}

} // namespace
} // namespace kom::test
