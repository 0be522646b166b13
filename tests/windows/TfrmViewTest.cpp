// komview's Win32 window in this process, driven by messages: a virtual
// list of a million rows, the keys, opening an entry through the system's
// association (a stand-in of the test's own), an entry the system would run,
// extraction into a chosen folder, and a drag of entries onto a drop target
// of the test's own.
#include "view/win32/TfrmView.h"

#include "browse/OpenDecision.h"
#include "platform/Utf8Path.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"
#include "ViewWindow.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kom::test {
namespace {

namespace fs = std::filesystem;
using kom::view::win32::TfrmView;

std::string EntryName(std::size_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "e%07zu.txt", i);
    return name;
}

TEST(TfrmViewTest, AMillionRowsShowAndScrollToTheEnd)
{
    // Locals go in reverse order, so with this one first OLE stays initialised until the window
    // has been destroyed.
    OleThread ole;
    ScratchFolder scratch;
    std::vector<ArchiveEntry> entries;
    constexpr std::size_t kRows = 1'000'000;
    entries.reserve(kRows);
    // The empty content is compressed once here. The loop changes only the name and pushes copies,
    // which spares a million calls of ZlibStream.
    ArchiveEntry entry = Entry("", "");
    for (std::size_t i = 0; i < kRows; ++i) {
        entry.name = EntryName(i);
        entries.push_back(entry);
    }
    const fs::path archive = scratch / "million.kom";
    WriteFile(archive, HandMadeArchive(entries));
    entries.clear();

    ViewWindow window;
    // Open pumps messages until the list is visible and holds exactly this many rows, so the
    // checks below see a finished load.
    ASSERT_TRUE(window.Open(archive, static_cast<int>(kRows))) << window.Rows();
    EXPECT_NE(WindowText(window.form.Handle()).find(L"million.kom"), std::wstring::npos) << "the title names it";
    EXPECT_EQ(window.Cell(0, TfrmView::kNameColumn), L"e0000000.txt");

    SetFocus(window.List());
    window.Key(VK_END);
    EXPECT_EQ(window.Focused(), static_cast<int>(kRows - 1));
    // The top index is the first row in view, which lies about a page before the focused last row.
    // The margin of 1000 leaves room for any page height the window may have.
    EXPECT_GT(ListView_GetTopIndex(window.List()), static_cast<int>(kRows - 1000)) << "scrolled to the end";
    EXPECT_EQ(window.Cell(static_cast<int>(kRows - 1), TfrmView::kNameColumn), L"e0999999.txt");
    window.Key(VK_HOME);
    EXPECT_EQ(ListView_GetTopIndex(window.List()), 0);
    // Ctrl+A selects every row shown, the million.
    window.Key('A', true);
    EXPECT_EQ(window.SelectedCount(), static_cast<int>(kRows));
}

TEST(TfrmViewTest, WithoutAnArchiveTheWindowSaysToDropOneAndAFileThatIsNoneIsNamedWithTheReason)
{
    OleThread ole;
    ScratchFolder scratch;
    ViewWindow window;
    HWND empty = window.Control(TfrmView::kEmptyId);
    EXPECT_TRUE(IsWindowVisible(empty));
    EXPECT_FALSE(IsWindowVisible(window.List()));
    EXPECT_NE(WindowText(empty), L"");

    const fs::path notes = scratch / "notes.kom";
    WriteFile(notes, "just some text, no archive at all\n");
    // OpenLater is called directly because ViewWindow::Open waits for a visible list, and this
    // file never gives one. The wait is for the file's name in the empty-window text instead.
    window.form.OpenLater(notes);
    ASSERT_TRUE(PumpUntil([&] { return WindowText(empty).find(L"notes.kom") != std::wstring::npos; }))
        << Utf8FromPath(fs::path(WindowText(empty)));
    EXPECT_TRUE(IsWindowVisible(empty)) << "the reason is in the window, not in a box";
    EXPECT_EQ(window.Rows(), 0);

    // An archive dropped on the window replaces what it showed.
    const fs::path archive = scratch / "dropped.kom";
    WriteFile(archive, HandMadeArchive({Entry("one.txt", "1"), Entry("two.txt", "2")}));
    PostDrop(window.form.Handle(), {archive});
    // Both conditions count: the rows must have arrived, and the list must have taken the place of
    // the message left by notes.kom.
    ASSERT_TRUE(PumpUntil([&] { return window.Rows() == 2 && IsWindowVisible(window.List()); }));
    EXPECT_FALSE(IsWindowVisible(empty));
    EXPECT_NE(WindowText(window.form.Handle()).find(L"dropped.kom"), std::wstring::npos);
}

TEST(TfrmViewTest, KeysMoveSelectAndTypingFiltersTheRows)
{
    OleThread ole;
    ScratchFolder scratch;
    const fs::path archive = scratch / "keys.kom";
    WriteFile(archive, HandMadeArchive({Entry("alpha.txt", "a"),
                                        Entry("beta.lua", "b"),
                                        Entry("gamma.txt", "c"),
                                        Entry("Beta2.lua", "d")}));
    ViewWindow window;
    ASSERT_TRUE(window.Open(archive, 4));
    EXPECT_EQ(GetFocus(), window.List()) << "the list has the focus";
    window.Key(VK_DOWN);
    window.Key(VK_DOWN);
    // Two steps down end on row 1, so the first one lands on row 0 instead of leaving it.
    EXPECT_EQ(window.Focused(), 1);
    window.Key(VK_END);
    EXPECT_EQ(window.Focused(), 3);
    window.Key('A', true);
    EXPECT_EQ(window.SelectedCount(), 4);

    // Typing into the list goes on in the filter, and each letter narrows.
    window.Type(L"b");
    EXPECT_EQ(GetFocus(), window.Control(TfrmView::kFilterId));
    EXPECT_EQ(window.Rows(), 2) << "beta.lua and Beta2.lua, in any letter case";
    // Type looks up the focus for each character, so these go straight to the filter and extend
    // "b" to "beta2". That drops beta.lua and leaves Beta2.lua as row 0.
    window.Type(L"eta2");
    EXPECT_EQ(window.Rows(), 1);
    EXPECT_EQ(window.Cell(0, TfrmView::kNameColumn), L"Beta2.lua");
    // A pattern as the command line's.
    window.Key('F', true);
    window.Type(L"*.txt");
    // Two rows also show that the pattern replaced the old text: appended, it would read
    // "beta2*.txt" and match none of the four names.
    EXPECT_EQ(window.Rows(), 2);
    // Escape clears the filter; every row is back.
    window.Key(VK_ESCAPE);
    EXPECT_EQ(window.Rows(), 4);
    EXPECT_EQ(WindowText(window.Control(TfrmView::kFilterId)), L"");

    // Ctrl+C: the selected names, one a line.
    window.Key(VK_HOME);
    window.Key('A', true);
    // Key sends to whichever control has the focus, so the list must have it for Ctrl+C to mean
    // the rows and not text in an edit field.
    SetFocus(window.List());
    window.Key('C', true);
    // The clipboard has to be open while its data is read. The handle stays the clipboard's
    // property, so it is unlocked but not freed, and the text is copied into a string before
    // closing.
    ASSERT_TRUE(OpenClipboard(window.form.Handle()));
    HANDLE text = GetClipboardData(CF_UNICODETEXT);
    std::wstring copied = text != nullptr ? static_cast<const wchar_t*>(GlobalLock(text)) : L"";
    if (text != nullptr)
        GlobalUnlock(text);
    CloseClipboard();
    // The names come in the rows' order, with a line break between them and none after the last.
    EXPECT_EQ(copied, L"alpha.txt\r\nbeta.lua\r\ngamma.txt\r\nBeta2.lua");
}

TEST(TfrmViewTest, EnterOpensAnEntryWithItsTypesProgramAndNeverRunsABatchFile)
{
    OleThread ole;
    ScratchFolder scratch;
    // The space in the name makes the quoting in StandInTextType's command matter: unquoted, the
    // program would receive the path as two arguments.
    const fs::path copy = scratch / "opened copy.txt";
    // Made before the window and so destroyed after it: the .txt association stays in place as
    // long as the window can open files.
    StandInTextType type(copy);
    const std::string text = "The entry's own bytes\r\nline 2\n";
    const fs::path archive = scratch / "open.kom";
    WriteFile(archive, HandMadeArchive({Entry("readme.txt", text),
                                        Entry("x.bat", "echo ran > ran.txt\r\n")}));

    std::vector<fs::path> opened;
    std::vector<bool> handed;
    // The system's own service is kept so that the function below can record each call and still
    // pass it on. The two vectors are declared before the window because that function holds
    // references to them.
    auto system = TfrmView::SystemServices().openFile;
    ViewWindow window([&](HWND owner, const fs::path& file) {
        opened.push_back(file);
        handed.push_back(system(owner, file));
        return handed.back();
    });
    ASSERT_TRUE(window.Open(archive, 2));
    window.Key(VK_HOME);
    window.Key(VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); })) << "handed to the system";
    EXPECT_TRUE(handed[0]) << "the system took it";
    EXPECT_EQ(opened[0].filename(), fs::path("readme.txt")) << "named as its entry is";
    // A second wait is needed because the program runs in a process of its own: the system
    // accepting the file does not mean the copy has been written.
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(copy); }))
        << "the stand-in program got the file; " << Utf8FromPath(fs::path(window.Status()));
    EXPECT_EQ(ReadFile(copy), text);

    // x.bat would run: not opened; the preview shows it as text and says why.
    window.Key(VK_DOWN);
    window.Key(VK_RETURN);
    // The one call counted is readme.txt's, so a second would mean that the batch file was passed
    // on too.
    EXPECT_EQ(opened.size(), 1u) << "x.bat was handed to the system";
    ASSERT_TRUE(PumpUntil([&] { return window.PreviewText().find(L"echo ran") != std::wstring::npos; }))
        << Utf8FromPath(fs::path(window.PreviewText()));
    // The line why: in the status bar, no box.
    const std::string why = kom::browse::DecideOpen("x.bat", kom::browse::RunRules::OfThisSystem()).whyNot;
    // Without this check, an empty reason would let the comparison below succeed against an empty
    // status bar.
    ASSERT_FALSE(why.empty());
    EXPECT_EQ(window.Status(), WideFromUtf8(why));
    EXPECT_FALSE(fs::exists(scratch / "ran.txt"));
}

TEST(TfrmViewTest, CtrlEExtractsTheSelectionIntoTheChosenFolderAndAsksBeforeReplacing)
{
    OleThread ole;
    ScratchFolder scratch;
    const fs::path archive = scratch / "extract.kom";
    WriteFile(archive, HandMadeArchive({Entry("a.txt", "first"),
                                        Entry("b.txt", "second"),
                                        Entry("c.txt", "third")}));
    ViewWindow window;
    ASSERT_TRUE(window.Open(archive, 3));
    const fs::path folder = scratch / "out";
    fs::create_directory(folder);
    // The chooser service reads this member when it is called, so setting it after the window is
    // built still takes effect.
    window.chosen = folder;
    // The first two rows.
    window.Key(VK_HOME);
    // Shift extends the selection from row 0 to row 1, so a.txt and b.txt are selected and c.txt
    // is not.
    window.Key(VK_DOWN, false, true);
    EXPECT_EQ(window.SelectedCount(), 2);
    window.Key('E', true);
    // The presence of b.txt alone could be seen while extraction is still under way, so the wait
    // also asks for the Cancel button to be disabled.
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(folder / "b.txt") && !IsWindowEnabled(window.Control(TfrmView::kCancelId)); }))
        << Utf8FromPath(fs::path(window.Status()));
    EXPECT_EQ(ReadFile(folder / "a.txt"), "first");
    EXPECT_EQ(ReadFile(folder / "b.txt"), "second");
    EXPECT_FALSE(fs::exists(folder / "c.txt")) << "only the selection";

    // Again with a file that differs: asked, and No keeps it.
    WriteFile(folder / "a.txt", "changed");
    // The ask service returns this for every question from here on, in place of the default IDOK.
    window.answer = IDCANCEL;
    window.Key('E', true);
    // The list of questions is not cleared between the two runs, so it works as a signal only
    // because the first, into an empty folder, had nothing to ask about.
    ASSERT_TRUE(PumpUntil([&] { return !window.asked.empty() && !IsWindowEnabled(window.Control(TfrmView::kCancelId)); }));
    EXPECT_EQ(ReadFile(folder / "a.txt"), "changed");
}

// ---- a drag out onto a drop target of the test's own ----

// An OLE drop target in a window of its own: takes CF_HDROP at the drop and
// reads the files' bytes at once, as a file manager copies them.
class TTestDropTarget final : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the object lives on the test's stack: releasing it must not
    // delete it, and the test ends its use with RevokeDragDrop before it goes out of scope.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        // The format is checked once on entry and the answer kept, since DragOver is not given the
        // data object and must report an effect at every move.
        offered = data->QueryGetData(&format) == S_OK;
        entered = true;
        *effect = offered ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override
    {
        *effect = offered ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override
    {
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (data->GetData(&format, &medium) == S_OK) {
            auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
            // The index 0xFFFFFFFF asks for the number of files instead of a path.
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                wchar_t path[2048] = {};
                DragQueryFileW(drop, i, path, 2048);
                files.emplace_back(path);
                // The bytes are read inside Drop, so the test's comparison does not depend on the
                // files outliving the drag.
                bytes.push_back(ReadFile(path));
            }
            GlobalUnlock(medium.hGlobal);
            // GetData hands the medium to its caller, which has to release it after unlocking the
            // memory.
            ReleaseStgMedium(&medium);
        }
        *effect = DROPEFFECT_COPY;
        // Set last, so whoever sees it true finds both vectors filled.
        dropped = true;
        return S_OK;
    }

    bool offered = false;
    // Atomic because the mouse thread polls it while OLE sets it on the window's thread.
    std::atomic<bool> entered{false};
    std::atomic<bool> dropped{false};
    std::vector<fs::path> files;
    std::vector<std::string> bytes;
};

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Moves the mouse to a point of the screen, its left button held or not.
void MouseTo(POINT point, DWORD button = 0)
{
    const int width = GetSystemMetrics(SM_CXSCREEN) - 1;
    const int height = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute positions run from 0 to 65535 across the primary screen, whatever its size. On one
    // 1920 pixels wide, x = 1020 becomes 1020 * 65535 / 1919 = 34833.
    input.mi.dx = point.x * 65535 / width;
    input.mi.dy = point.y * 65535 / height;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | button;
    SendInput(1, &input, sizeof input);
}

TEST(TfrmViewTest, DraggingTwoRowsOntoADropTargetHandsItTheEntriesFiles)
{
    OleThread ole;
    ScratchFolder scratch;
    const fs::path archive = scratch / "drag.kom";
    WriteFile(archive, HandMadeArchive({Entry("one.txt", "first entry"),
                                        Entry("two.txt", "second entry"),
                                        Entry("three.txt", "third")}));
    ViewWindow window;
    ASSERT_TRUE(window.Open(archive, 3));
    // The window ends at x = 900 and the target starts at 920, so neither covers the other and the
    // mouse must leave the first to reach the second.
    SetWindowPos(window.form.Handle(), HWND_TOP, 0, 0, 900, 500, SWP_SHOWWINDOW);

    WNDCLASSW targetClass{};
    targetClass.lpfnWndProc = PlainWindowProc;
    targetClass.hInstance = GetModuleHandleW(nullptr);
    targetClass.lpszClassName = L"KomTestDropTarget";
    RegisterClassW(&targetClass);
    HWND target = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"KomTestDropTarget", L"drop here", WS_POPUP | WS_VISIBLE, 920, 100,
                                  200, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(target, nullptr);
    TTestDropTarget dropTarget;
    ASSERT_EQ(RegisterDragDrop(target, &dropTarget), S_OK);
    PumpWaiting();

    SetForegroundWindow(window.form.Handle());
    SetFocus(window.List());
    window.Key(VK_HOME);
    window.Key(VK_DOWN, false, true);
    EXPECT_EQ(window.SelectedCount(), 2);
    RECT row{};
    ListView_GetItemRect(window.List(), 0, &row, LVIR_LABEL);
    // A point inside the label of row 0, which is one of the two selected rows. The rectangle is
    // in the list's client coordinates, hence the conversion to the screen's.
    POINT start{row.left + 10, (row.top + row.bottom) / 2};
    ClientToScreen(window.List(), &start);
    // The middle of the target: 920 + 100 across and 100 + 100 down.
    const POINT over{1020, 200};
    // The mouse, from a thread of the test's own: the window's thread runs
    // the drag's loop meanwhile. Each step waits for the window to have
    // taken the one before: the drag's loop holding the mouse, the target
    // entered.
    const DWORD windowThread = GetCurrentThreadId();
    HWND list = window.List();
    // Gives up silently after a minute, so the mouse thread always reaches the button's release
    // and can be joined. A step that failed shows up later as a missing drop.
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            Sleep(10);
    };
    std::thread mouse([&] {
        MouseTo(start);
        MouseTo(start, MOUSEEVENTF_LEFTDOWN);
        // Past the drag threshold, until the drag's own loop captures the
        // mouse (DragDetect's capture is the list's).
        for (int step = 1; step <= 10; ++step)
            MouseTo(POINT{start.x + 3 * step, start.y});
        waitFor([&] {
            GUITHREADINFO info{};
            // GetGUIThreadInfo fails unless the structure's size is filled in first.
            info.cbSize = sizeof info;
            return GetGUIThreadInfo(windowThread, &info) && info.hwndCapture != nullptr && info.hwndCapture != list;
        });
        MouseTo(over);
        waitFor([&] { return dropTarget.entered.load(); });
        // One more small move over the target once it has been entered, before the button is
        // released at its middle.
        MouseTo(POINT{over.x + 1, over.y});
        MouseTo(over, MOUSEEVENTF_LEFTUP);
    });
    // This pumps the window's messages, and the drag starts from within them. The wait therefore
    // has to run on this thread while the other one moves the mouse.
    const bool dropped = PumpUntil([&] { return dropTarget.dropped.load(); });
    // Joined and cleaned up before the first ASSERT, which returns from the test on failure:
    // destroying a thread that is still joinable ends the process, and the target must be revoked
    // while its window and object exist.
    mouse.join();
    RevokeDragDrop(target);
    DestroyWindow(target);
    ASSERT_TRUE(dropped);
    // Fatal on a mismatch, because the lines below index both vectors, which Drop fills in step.
    ASSERT_EQ(dropTarget.files.size(), 2u);
    EXPECT_EQ(dropTarget.files[0].filename(), fs::path("one.txt"));
    EXPECT_EQ(dropTarget.bytes[0], "first entry");
    EXPECT_EQ(dropTarget.files[1].filename(), fs::path("two.txt"));
    EXPECT_EQ(dropTarget.bytes[1], "second entry");
}

} // namespace
} // namespace kom::test
