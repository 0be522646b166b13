// komview's Win32 window changing the archive it shows: files dropped onto
// the list (added, or replacing their entries after one question), Del, F2
// in the list's own cell, an entry edited in its program (a stand-in that
// saves by renaming a new file over the old one) and written back with
// Ctrl+S, and the archive changed by another program while it is shown.
#include "browse/PendingEdits.h"
#include "ops/AddKom.h"
#include "ops/OpenArchive.h"
#include "ops/VerifyKom.h"
#include "platform/Utf8Path.h"
#include "platform/WindowFolder.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"
#include "ViewWindow.h"
#include "WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kom::test {
namespace {

namespace fs = std::filesystem;
using kom::view::win32::TfrmView;

// Each entry of the archive's file: its name, its stored stream and its decoded bytes.
struct StoredEntry {
    std::string name;
    std::string stream;
    std::string bytes;
    bool operator==(const StoredEntry&) const = default;
};
std::vector<StoredEntry> Stored(const fs::path& archive)
{
    const std::string bytes = ReadFile(archive);
    std::vector<StoredEntry> entries;
    for (const IndexedEntry& entry : IndexOf(bytes).entries)
        entries.push_back({std::string(entry.name), StreamOf(bytes, entry), Decoded(bytes, entry)});
    return entries;
}
std::optional<StoredEntry> Find(const std::vector<StoredEntry>& entries, const std::string& name)
{
    for (const StoredEntry& entry : entries)
        if (entry.name == name)
            return entry;
    return std::nullopt;
}
testing::AssertionResult VerifiesClean(const fs::path& archive)
{
    const VerifyReport report = VerifyKom(archive);
    if (report.problems.empty() && report.warnings.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << report.problems.size() << " problems, " << report.warnings.size()
                                       << " warnings";
}

std::string Narrow(const std::wstring& text)
{
    return Utf8FromPath(fs::path(text));
}

struct TfrmViewEditsTest : testing::Test {
    OleThread ole;
    ScratchFolder scratch;
    fs::path archive = scratch / "edits.kom";

    void SetUp() override
    {
        WriteFile(archive, HandMadeArchive({Entry("a.txt", "first a"),
                                            Entry("b.txt", "second b"),
                                            Entry("c.lua", "third c")}));
    }
    std::vector<std::wstring> Names(const ViewWindow& window) const
    {
        std::vector<std::wstring> names;
        for (int row = 0; row < window.Rows(); ++row)
            names.push_back(window.Cell(row, TfrmView::kNameColumn));
        return names;
    }
    bool Idle(const ViewWindow& window) const { return !IsWindowEnabled(window.Control(TfrmView::kCancelId)); }
};

TEST_F(TfrmViewEditsTest, FilesDroppedOntoTheListReplaceAndAddAfterOneQuestion)
{
    ViewWindow window;
    ASSERT_TRUE(window.Open(archive, 3));
    const std::vector<StoredEntry> before = Stored(archive);
    const fs::path dropped = scratch / "dropped";
    fs::create_directory(dropped);
    WriteFile(dropped / "a.txt", "a, changed");   // replaces a.txt
    WriteFile(dropped / "b.txt", "second b");     // equal to its entry: skipped
    WriteFile(dropped / "new.txt", "a new one");   // added

    // No: nothing written, the window says so.
    window.choice = 1;   // No
    PostDrop(window.form.Handle(), {dropped / "a.txt", dropped / "b.txt", dropped / "new.txt"});
    ASSERT_TRUE(PumpUntil([&] { return !window.chooseTexts.empty(); }));
    ASSERT_EQ(window.chooseTexts.size(), 1u) << "asked once";
    EXPECT_NE(window.chooseTexts[0].find(L"a.txt"), std::wstring::npos) << Narrow(window.chooseTexts[0]);
    EXPECT_EQ(window.chooseTexts[0].find(L"new.txt"), std::wstring::npos) << "only the replaced are listed";
    EXPECT_EQ(window.offeredDefault, 1) << "default No";
    PumpWaiting();
    EXPECT_EQ(Stored(archive), before);

    // Yes: one edit; the equal file said to be skipped.
    window.choice = 0;   // Yes
    PostDrop(window.form.Handle(), {dropped / "a.txt", dropped / "b.txt", dropped / "new.txt"});
    ASSERT_TRUE(PumpUntil([&] { return window.Rows() == 4 && Idle(window); })) << Narrow(window.Status());
    EXPECT_EQ(window.chooseTexts.size(), 2u);
    EXPECT_NE(window.Status().find(L"b.txt"), std::wstring::npos) << Narrow(window.Status());
    const std::vector<StoredEntry> after = Stored(archive);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(Find(after, "a.txt")->bytes, "a, changed");
    EXPECT_EQ(Find(after, "new.txt")->bytes, "a new one");
    EXPECT_EQ(Find(after, "c.lua")->stream, Find(before, "c.lua")->stream) << "kept byte for byte";
    EXPECT_TRUE(VerifiesClean(archive));
    EXPECT_EQ(window.Cell(window.Focused(), TfrmView::kNameColumn), L"a.txt") << "the edit's rows selected";

    // A folder is refused with the reason; nothing asked, nothing written.
    PostDrop(window.form.Handle(), {dropped});
    ASSERT_TRUE(PumpUntil([&] { return window.Status().find(L"dropped") != std::wstring::npos; }))
        << Narrow(window.Status());
    EXPECT_EQ(window.chooseTexts.size(), 2u);
    EXPECT_EQ(Stored(archive), after);
}

TEST_F(TfrmViewEditsTest, DelDeletesTheSelectionAfterAQuestionNamingIt)
{
    ViewWindow window;
    ASSERT_TRUE(window.Open(archive, 3));
    const std::vector<StoredEntry> before = Stored(archive);
    window.Key(VK_HOME);
    window.Key(VK_DOWN, false, true);   // a.txt and b.txt
    window.choice = 1;   // No
    window.Key(VK_DELETE);
    ASSERT_EQ(window.chooseTexts.size(), 1u);
    EXPECT_NE(window.chooseTexts[0].find(L"a.txt"), std::wstring::npos) << Narrow(window.chooseTexts[0]);
    EXPECT_NE(window.chooseTexts[0].find(L"b.txt"), std::wstring::npos);
    EXPECT_EQ(window.offeredDefault, 1) << "default No";
    EXPECT_EQ(Stored(archive), before);
    EXPECT_EQ(window.Rows(), 3);

    window.choice = 0;   // Yes
    window.Key(VK_DELETE);
    ASSERT_TRUE(PumpUntil([&] { return window.Rows() == 1 && Idle(window); })) << Narrow(window.Status());
    EXPECT_EQ(Names(window), std::vector<std::wstring>{L"c.lua"});
    const std::vector<StoredEntry> after = Stored(archive);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], *Find(before, "c.lua"));
    EXPECT_TRUE(VerifiesClean(archive));

    // In the filter field Del is the field's own.
    window.Key('F', true);
    window.Type(L"c");
    window.Key(VK_DELETE);
    EXPECT_EQ(window.chooseTexts.size(), 2u);
}

TEST_F(TfrmViewEditsTest, F2RenamesInTheCellAndATakenNameIsRefusedBesideIt)
{
    ViewWindow window;
    ASSERT_TRUE(window.Open(archive, 3));
    const std::vector<StoredEntry> before = Stored(archive);
    window.Key(VK_HOME);
    const auto edit = [&] { return ListView_GetEditControl(window.List()); };
    const auto typeAndPress = [&](const std::wstring& name, UINT key) {
        HWND cell = edit();
        ASSERT_NE(cell, nullptr) << "the cell is open";
        SetWindowTextW(cell, name.c_str());
        SendMessageW(cell, WM_KEYDOWN, key, 1);
        PumpWaiting();
    };

    // Escape: nothing.
    window.Key(VK_F2);
    typeAndPress(L"escaped.txt", VK_ESCAPE);
    EXPECT_EQ(edit(), nullptr);
    EXPECT_EQ(Stored(archive), before);

    // A name another entry has in another letter case: refused, the reason
    // beside the cell, which stays open on it.
    window.Key(VK_F2);
    typeAndPress(L"B.TXT", VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return edit() != nullptr; })) << "open again";
    EXPECT_EQ(WindowText(edit()), L"B.TXT");
    EXPECT_NE(window.Status().find(L"b.txt"), std::wstring::npos) << Narrow(window.Status());
    EXPECT_EQ(Stored(archive), before);

    typeAndPress(L"renamed.txt", VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return window.Cell(0, TfrmView::kNameColumn) == L"renamed.txt" && Idle(window); }))
        << Narrow(window.Status());
    EXPECT_EQ(window.Focused(), 0) << "the renamed entry keeps the focus";
    const std::vector<StoredEntry> after = Stored(archive);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].name, "renamed.txt");
    EXPECT_EQ(after[0].stream, before[0].stream);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_TRUE(VerifiesClean(archive));
}

// Ctrl+D: each row marked as kom diff marks it, the folder's new file a row
// after the entries; its write back is kom update, after a question naming the counts.
TEST_F(TfrmViewEditsTest, CtrlDComparesWithAFolderAndItsWriteBackUpdates)
{
    ViewWindow window;
    ASSERT_TRUE(window.Open(archive, 3));
    const std::vector<StoredEntry> before = Stored(archive);
    const fs::path folder = scratch / "folder";
    fs::create_directory(folder);
    WriteFile(folder / "a.txt", "a, changed in the folder");
    WriteFile(folder / "c.lua", "third c");
    WriteFile(folder / "z.txt", "only in the folder");
    window.chosen = folder;
    window.choice = 0;   // a folder, not an archive
    window.Key('D', true);
    ASSERT_EQ(window.offered.size(), 3u) << "a folder, an archive, cancel";
    ASSERT_TRUE(PumpUntil([&] { return window.Rows() == 4 && Idle(window); })) << Narrow(window.Status());
    const int mark = TfrmView::kMarkColumn;
    EXPECT_EQ(window.Cell(0, mark), L"M");
    EXPECT_EQ(window.Cell(1, mark), L"D");
    EXPECT_EQ(window.Cell(2, mark), L"");
    EXPECT_EQ(window.Cell(3, TfrmView::kNameColumn), L"z.txt");
    EXPECT_EQ(window.Cell(3, mark), L"A");
    HWND update = window.Control(TfrmView::kUpdateId);
    ASSERT_TRUE(IsWindowVisible(update));

    // The filter's choice of the differing rows: M, D and the A row.
    HWND show = window.Control(TfrmView::kShowId);
    ASSERT_EQ(SendMessageW(show, CB_GETCOUNT, 0, 0), 3);
    SendMessageW(show, CB_SETCURSEL, 2, 0);
    SendMessageW(window.form.Handle(), WM_COMMAND, MAKEWPARAM(TfrmView::kShowId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(show));
    EXPECT_EQ(Names(window), (std::vector<std::wstring>{L"a.txt", L"b.txt", L"z.txt"}));
    SendMessageW(show, CB_SETCURSEL, 0, 0);
    SendMessageW(window.form.Handle(), WM_COMMAND, MAKEWPARAM(TfrmView::kShowId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(show));
    EXPECT_EQ(window.Rows(), 4);

    window.choice = 1;   // No
    SendMessageW(window.form.Handle(), WM_COMMAND, MAKEWPARAM(TfrmView::kUpdateId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(update));
    ASSERT_EQ(window.chooseTexts.size(), 2u) << "Ctrl+D's choice, then the question";
    EXPECT_NE(window.chooseTexts[1].find(L"1"), std::wstring::npos) << Narrow(window.chooseTexts[1]);
    EXPECT_EQ(window.offeredDefault, 1) << "default No";
    EXPECT_EQ(Stored(archive), before);

    window.choice = 0;   // Yes
    SendMessageW(window.form.Handle(), WM_COMMAND, MAKEWPARAM(TfrmView::kUpdateId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(update));
    ASSERT_TRUE(PumpUntil([&] { return Stored(archive).size() == 4 && Idle(window) && window.Rows() == 4; }))
        << Narrow(window.Status());
    const std::vector<StoredEntry> after = Stored(archive);
    EXPECT_EQ(Find(after, "a.txt")->bytes, "a, changed in the folder");
    EXPECT_EQ(Find(after, "z.txt")->bytes, "only in the folder");
    EXPECT_EQ(Find(after, "b.txt"), Find(before, "b.txt")) << "update deletes nothing";
    EXPECT_EQ(Find(after, "c.lua"), Find(before, "c.lua"));
    EXPECT_TRUE(VerifiesClean(archive));
    EXPECT_EQ(window.Cell(3, TfrmView::kNameColumn), L"z.txt") << "now an entry";
    EXPECT_EQ(SendMessageW(show, CB_GETCOUNT, 0, 0), 2) << "the comparison ended with the edit";
}

// An entry opened with Enter, saved in its program (the stand-in renames a
// new file over it), is marked, counted in the bar, and written back by
// Ctrl+S; the close question comes only while an edit is pending.
TEST_F(TfrmViewEditsTest, AnEntrySavedInItsProgramIsWrittenBackWithCtrlS)
{
    const fs::path saved = scratch / "saved by the editor.txt";
    WriteFile(saved, "b, as the editor saved it\r\n");
    const auto type = StandInTextType::Saving(saved);
    ViewWindow window;
    ASSERT_TRUE(window.Open(archive, 3));
    const std::vector<StoredEntry> before = Stored(archive);
    HWND bar = window.Control(TfrmView::kBarTextId);
    EXPECT_FALSE(IsWindowVisible(bar));

    window.Key(VK_HOME);
    window.Key(VK_DOWN);
    window.Key(VK_RETURN);
    const std::wstring modified = WideFromUtf8(kom::browse::ModifiedText());
    ASSERT_TRUE(PumpUntil([&] { return window.Cell(1, TfrmView::kCheckColumn) == modified; }))
        << Narrow(window.Status());
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_NE(WindowText(bar).find(L"1"), std::wstring::npos) << Narrow(WindowText(bar));
    EXPECT_TRUE(IsWindowVisible(window.Control(TfrmView::kWriteBackId)));
    EXPECT_NE(window.Cell(0, TfrmView::kCheckColumn), modified);
    EXPECT_EQ(Stored(archive), before) << "nothing written at the save";

    // Closing asks: 写回 / 放弃 / 取消, default 取消; closing the box stays.
    window.choice = -1;
    SendMessageW(window.form.Handle(), WM_CLOSE, 0, 0);
    ASSERT_EQ(window.offered.size(), 3u);
    EXPECT_EQ(window.offeredDefault, 2);
    EXPECT_TRUE(IsWindow(window.form.Handle()));

    window.Key('S', true);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(bar) && Idle(window); })) << Narrow(window.Status());
    EXPECT_NE(window.Cell(1, TfrmView::kCheckColumn), modified);
    const std::vector<StoredEntry> after = Stored(archive);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].bytes, "b, as the editor saved it\r\n");
    EXPECT_EQ(after[0], before[0]) << "byte for byte";
    EXPECT_EQ(after[2], before[2]);
    EXPECT_TRUE(VerifiesClean(archive));

    // Nothing pending: closing asks nothing.
    const std::size_t asked = window.chooseTexts.size();
    SendMessageW(window.form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window.chooseTexts.size(), asked);
    EXPECT_FALSE(IsWindow(window.form.Handle()));
}

// An editor that writes in place; Enter on the entry again hands on its
// file as saved: taking the entry out again would lose the save.
TEST_F(TfrmViewEditsTest, AnEntryOpenedAgainIsHandedOnAsSaved)
{
    std::vector<std::string> handed;
    ViewWindow window([&](HWND, const fs::path& file) {
        handed.push_back(ReadFile(file));
        if (handed.size() == 1)
            WriteFile(file, "a, written in place");
        return true;
    });
    ASSERT_TRUE(window.Open(archive, 3));
    window.Key(VK_HOME);
    window.Key(VK_RETURN);
    const std::wstring modified = WideFromUtf8(kom::browse::ModifiedText());
    ASSERT_TRUE(PumpUntil([&] { return window.Cell(0, TfrmView::kCheckColumn) == modified; }));
    window.Key(VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return handed.size() == 2 && Idle(window); }));
    EXPECT_EQ(handed[0], "first a");
    EXPECT_EQ(handed[1], "a, written in place");
    EXPECT_EQ(window.Cell(0, TfrmView::kCheckColumn), modified);
}

// Closing with a save pending, answered 写回: written back, then closed.
TEST_F(TfrmViewEditsTest, CloseAnsweredWriteBackWritesThenCloses)
{
    ViewWindow window([&](HWND, const fs::path& file) {
        WriteFile(file, "c, saved before closing");
        return true;
    });
    ASSERT_TRUE(window.Open(archive, 3));
    const std::vector<StoredEntry> before = Stored(archive);
    window.Key(VK_END);
    window.Key(VK_RETURN);
    const std::wstring modified = WideFromUtf8(kom::browse::ModifiedText());
    ASSERT_TRUE(PumpUntil([&] { return window.Cell(2, TfrmView::kCheckColumn) == modified; }));
    window.choice = 0;   // 写回
    PostMessageW(window.form.Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window.form.Handle()); })) << Narrow(window.Status());
    ASSERT_EQ(window.offered.size(), 3u);
    const std::vector<StoredEntry> after = Stored(archive);
    EXPECT_EQ(Find(after, "c.lua")->bytes, "c, saved before closing");
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_TRUE(VerifiesClean(archive));
}

// A window that was killed left its private folder with a saved edit: the
// next window of the archive offers it, and writes it back on Ctrl+S.
TEST_F(TfrmViewEditsTest, AKilledWindowsSaveIsOfferedByTheNextAndWrittenBack)
{
    // As a killed window leaves it: its folder and note, its marker gone.
    const fs::path left = SystemTempFolder() / ("komview-left-" + std::to_string(GetCurrentProcessId()));
    fs::create_directory(left);
    WriteFile(left / "b.txt", "b, saved before the kill");
    {
        kom::browse::PendingEdits edits(archive, OpenArchive(archive).file.Stamp());
        edits.Opened("b.txt", left / "b.txt");
        ASSERT_TRUE(edits.Judge(left / "b.txt", OpenArchive(archive)));
        KeepWindowFolder(left, edits.Note());
    }
    const std::vector<StoredEntry> before = Stored(archive);

    ViewWindow window;
    window.choice = 0;   // take it back
    ASSERT_TRUE(window.Open(archive, 3));
    ASSERT_EQ(window.chooseTexts.size(), 1u);
    EXPECT_NE(window.chooseTexts[0].find(L"b.txt"), std::wstring::npos) << Narrow(window.chooseTexts[0]);
    EXPECT_EQ(window.offeredDefault, 0) << "default Yes: taking them back writes nothing";
    const std::wstring modified = WideFromUtf8(kom::browse::ModifiedText());
    EXPECT_EQ(window.Cell(1, TfrmView::kCheckColumn), modified);
    EXPECT_FALSE(fs::exists(left)) << "taken over";
    EXPECT_EQ(Stored(archive), before);

    window.Key('S', true);
    ASSERT_TRUE(PumpUntil([&] { return window.Cell(1, TfrmView::kCheckColumn) != modified && Idle(window); }))
        << Narrow(window.Status());
    EXPECT_EQ(Find(Stored(archive), "b.txt")->bytes, "b, saved before the kill");
    EXPECT_TRUE(VerifiesClean(archive));
}

// Another program adds to the archive while it is shown: the bar says so
// with 重新打开, and a write back of a pending edit writes nothing over it.
TEST_F(TfrmViewEditsTest, AnArchiveChangedOutsideIsNoticedAndNeverWrittenOver)
{
    const fs::path saved = scratch / "saved.txt";
    WriteFile(saved, "a, saved\r\n");
    const auto type = StandInTextType::Saving(saved);
    ViewWindow window;
    ASSERT_TRUE(window.Open(archive, 3));
    HWND bar = window.Control(TfrmView::kBarTextId);
    window.Key(VK_HOME);
    window.Key(VK_RETURN);
    const std::wstring modified = WideFromUtf8(kom::browse::ModifiedText());
    ASSERT_TRUE(PumpUntil([&] { return window.Cell(0, TfrmView::kCheckColumn) == modified; }));
    const std::wstring pendingText = WindowText(bar);

    const fs::path theirs = scratch / "theirs.txt";
    WriteFile(theirs, "another program's");
    AddKom(archive, {AddedFile{theirs, "theirs.txt"}});
    const std::vector<StoredEntry> outside = Stored(archive);
    ASSERT_TRUE(PumpUntil([&] { return WindowText(bar) != pendingText; })) << "noticed";
    EXPECT_TRUE(IsWindowVisible(window.Control(TfrmView::kReopenId)));
    EXPECT_FALSE(IsWindowVisible(window.Control(TfrmView::kWriteBackId)));

    window.Key('S', true);
    PumpUntil([&] { return Idle(window); });
    EXPECT_EQ(Stored(archive), outside) << "nothing written over it";

    // Reopened: the other program's entry shown, the edit pending on it, and written onto it.
    SendMessageW(window.form.Handle(), WM_COMMAND, MAKEWPARAM(TfrmView::kReopenId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(window.Control(TfrmView::kReopenId)));
    ASSERT_TRUE(PumpUntil([&] { return window.Rows() == 4 && WindowText(bar) == pendingText; }))
        << Narrow(WindowText(bar));
    window.Key('S', true);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(bar) && Idle(window); })) << Narrow(window.Status());
    const std::vector<StoredEntry> after = Stored(archive);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(Find(after, "a.txt")->bytes, "a, saved\r\n");
    EXPECT_EQ(Find(after, "theirs.txt"), Find(outside, "theirs.txt"));
    EXPECT_TRUE(VerifiesClean(archive));
}

} // namespace
} // namespace kom::test
