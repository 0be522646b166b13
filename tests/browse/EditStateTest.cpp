/*
 * Runs the state behind the browser's edits against real archives in a scratch folder and reads
 * back what the window would show: bar, title, check column, rename notes and question text. A
 * file taken out is registered with Opened, and Judge then weighs its saved bytes against the
 * archive. CheckArchive compares the archive on disk with the stamp PendingEdits holds, and
 * Reopened or EditedHere move that stamp on. The order matters: the stamp has to be taken before
 * the archive is rewritten, and a file has to be Opened before it is judged.
 */
#include "browse/BrowseTestSupport.h"
#include "browse/EditBar.h"
#include "browse/PendingEdits.h"
#include "browse/RenameCell.h"
#include "ops/AddKom.h"
#include "ops/CatKom.h"
#include "ops/OpenArchive.h"
#include "platform/FileSystem.h"
#include "platform/MemoryStream.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace kom::browse {
namespace {

namespace fs = std::filesystem;
using test::Entry;

// The bar through a window's life: hidden, a save, the archive changed
// outside (with and without saves left), opened again.
TEST(EditBarTest, TheBarSaysWhatIsPendingWithItsButtons)
{
    test::ScratchFolder scratch;
    const fs::path archive = scratch / "a.kom";
    test::WriteFile(archive, test::HandMadeArchive({Entry("a.txt", "aaa"), Entry("b.txt", "bbb")}));
    fs::create_directories(scratch / "private");
    const fs::path file = scratch / "private" / "a.txt";
    test::WriteFile(file, "aaa");
    // The stamp taken here is the baseline for later outside changes, so the archive must already
    // be written; dereferencing the result also relies on that.
    PendingEdits edits(archive, *StampOf(archive));
    edits.Opened("a.txt", file);

    using B = BarButton;
    // Works the bar out afresh from edits at each call, so one lambda serves each stage. The
    // buttons are compared as a vector, which makes their order part of the expectation.
    const auto expect = [&](const char* when, bool shown, std::vector<BarButton> buttons) {
        const BarState bar = BarOf(edits);
        EXPECT_EQ(!bar.text.empty(), shown) << when << ": " << bar.text;
        EXPECT_EQ(bar.text, edits.BarText()) << when;
        EXPECT_EQ(bar.buttons, buttons) << when;
    };
    expect("opened", false, {});
    test::WriteFile(file, "saved");
    ASSERT_TRUE(edits.Judge(file, OpenArchive(archive)));
    expect("saved", true, {B::WriteBack, B::Discard});
    // Discard forgets the pending save but leaves the file on disk alone: a.txt still holds
    // "saved". The next stage therefore writes different bytes before judging again.
    edits.Discard();
    expect("discarded", false, {});
    test::WriteFile(file, "saved again");
    ASSERT_TRUE(edits.Judge(file, OpenArchive(archive)));
    test::WriteFile(scratch / "c.txt", "outside");
    // AddKom works on the archive without telling edits, which is how another program's write
    // looks from here: the stamp held no longer fits the file.
    AddKom(archive, {{scratch / "c.txt", "c.txt"}});
    ASSERT_TRUE(edits.CheckArchive());
    expect("changed outside with a save", true, {B::Reopen, B::SaveElsewhere});
    // Takes the archive as it now is for the new baseline. That ends the outside change, and a.txt
    // is weighed again: "saved again" still differs from "aaa", so the write-back buttons return.
    edits.Reopened(OpenArchive(archive));
    expect("reopened", true, {B::WriteBack, B::Discard});   // the save still counts against the new archive
    edits.Discard();
    // The name is new so that the archive changes once more after Reopened. With the save
    // discarded just before, there is nothing to save elsewhere and Reopen stands alone.
    AddKom(archive, {{scratch / "c.txt", "d.txt"}});
    ASSERT_TRUE(edits.CheckArchive());
    expect("changed outside, nothing saved", true, {B::Reopen});

    EXPECT_EQ(BarButtonLabel(B::WriteBack), "Write back (Ctrl+S)");
    for (const B button : {B::Discard, B::Reopen, B::SaveElsewhere})
        EXPECT_FALSE(BarButtonLabel(button).empty());
}

// What Enter in F2's cell does with the name typed, and what the cell says beside it.
TEST(RenameCellTest, TheNameTypedIsCheckedAsKomRenameChecksIt)
{
    test::ScratchFolder scratch;
    test::WriteFile(scratch / "a.kom", test::HandMadeArchive({Entry("a.txt", "aaa"), Entry("b.txt", "bbb")}));
    const OpenedArchive opened = OpenArchive(scratch / "a.kom");
    // All names are typed for entry 0, a.txt. "B.TXT" differs from the other entry b.txt by case
    // alone and is refused, while "A.TXT" collides with nothing but the entry being renamed and
    // may be written. "con.txt" shows that a note can be a mere warning: it is set although the
    // write is allowed.
    const struct {
        std::string typed;
        bool unchanged;
        bool mayWrite;
        std::string note;   // a part of it; "" for none
    } cases[] = {
        {"a.txt", true, false, ""},
        {"B.TXT", false, false, "letter case"},
        {"b.txt", false, false, "already in the archive"},
        {".komignore", false, false, "cannot name an entry so"},
        {"", false, false, "cannot name an entry so"},
        {"A.TXT", false, true, ""},
        {"new.txt", false, true, ""},
        {"con.txt", false, true, "Windows"},
    };
    for (const auto& c : cases) {
        const RenameCheck check = CheckRename(opened.index, 0, c.typed);
        EXPECT_EQ(check.unchanged, c.unchanged) << c.typed;
        EXPECT_EQ(check.MayWrite(), c.mayWrite) << c.typed;
        // An empty note needs its own branch, because find("") succeeds on any string and would
        // let an unexpected note pass.
        if (c.note.empty())
            EXPECT_EQ(check.Note(), "") << c.typed;
        else
            EXPECT_NE(check.Note().find(c.note), std::string::npos) << c.typed << ": " << check.Note();
    }
}

// The title and the check column say what is pending, as the bar does.
TEST(EditBarTest, TheTitleAndTheCheckColumnSayWhatIsPending)
{
    test::ScratchFolder scratch;
    const fs::path archive = scratch / "a.kom";
    test::WriteFile(archive, test::HandMadeArchive({Entry("a.txt", "aaa"), Entry("b.txt", "bbb")}));
    test::TestWindow window;
    ASSERT_TRUE(window.model.Open(archive));
    // The check has to end first: the assertions below compare check cells with the model's own
    // text, which should not change between the two reads.
    window.WaitForCheck();
    // Starts from the stamp the model read the archive under, so that the window and its edits
    // speak of the same state of the file.
    PendingEdits edits(archive, window.model.ReadAs());
    const fs::path file = window.model.MakePrivateFolder() / "a.txt";
    test::WriteFile(file, "aaa");
    edits.Opened("a.txt", file);
    const auto check = [&](std::size_t row) { return CellWithEdits(window.model, &edits, row, Column::Check); };

    EXPECT_EQ(TitleWithEdits(window.model, &edits), "a.kom — komview");
    EXPECT_EQ(TitleWithEdits(window.model, nullptr), "a.kom — komview");
    // With a.txt opened but not saved differently, the cell falls back to the model's own check
    // text.
    EXPECT_EQ(check(0), window.model.CellText(0, Column::Check));
    test::WriteFile(file, "saved");
    ASSERT_TRUE(edits.Judge(file, *window.model.Archive()));
    EXPECT_EQ(TitleWithEdits(window.model, &edits), "a.kom — komview (1 file modified)");
    EXPECT_EQ(check(0), ModifiedText());
    EXPECT_EQ(check(1), window.model.CellText(1, Column::Check));
    // The modified mark belongs to the check column; the name of the same row stays plain.
    EXPECT_EQ(CellWithEdits(window.model, &edits, 0, Column::Name), "a.txt");
    test::WriteFile(scratch / "c.txt", "outside");
    AddKom(archive, {{scratch / "c.txt", "c.txt"}});
    ASSERT_TRUE(edits.CheckArchive());
    // The outside change takes the place of the count, though a.txt is still modified.
    EXPECT_EQ(TitleWithEdits(window.model, &edits), "a.kom — komview (changed by another program)");
}

TEST(EditBarTest, AQuestionIsItsTextThenItsLines)
{
    // Lines follow the text after one blank line and are joined without a trailing newline; with
    // no lines, the text stands without the blank line.
    const struct {
        Question question;
        std::string body;
    } cases[] = {
        {{"Delete 1 entry?", {}, false}, "Delete 1 entry?"},
        {{"Replace 2 files?", {"a: 1 B → 2 B", "b: 3 B → 4 B"}, false}, "Replace 2 files?\n\na: 1 B → 2 B\nb: 3 B → 4 B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuestionBody(c.question), c.body);
    EXPECT_EQ(YesWord(), "Yes");
    EXPECT_EQ(NoWord(), "No");
}

// An edit of the window's own is no change by another program; only the
// entries it rewrote are judged again, so that a discarded save stays so.
TEST(EditBarTest, AnEditOfTheWindowsOwnJudgesOnlyWhatItRewrote)
{
    test::ScratchFolder scratch;
    const fs::path archive = scratch / "a.kom";
    test::WriteFile(archive, test::HandMadeArchive({Entry("a.txt", "aaa"), Entry("b.txt", "bbb"), Entry("c.txt", "ccc")}));
    fs::create_directories(scratch / "private");
    PendingEdits edits(archive, *StampOf(archive));
    for (const char* name : {"a.txt", "b.txt"}) {
        test::WriteFile(scratch / "private" / name, std::string("saved ") + name);
        edits.Opened(name, scratch / "private" / name);
        ASSERT_TRUE(edits.Judge(scratch / "private" / name, OpenArchive(archive)));
    }
    // Drops both saves, yet the private b.txt still holds "saved b.txt" against the entry's "bbb".
    // Judging all files again after an edit would bring it back, which the checks below would
    // catch.
    edits.Discard();
    test::WriteFile(scratch / "private" / "a.txt", "saved again");
    ASSERT_TRUE(edits.Judge(scratch / "private" / "a.txt", OpenArchive(archive)));
    EXPECT_EQ(edits.ChangedFile("a.txt"), scratch / "private" / "a.txt");
    EXPECT_EQ(edits.ChangedFile("b.txt"), std::nullopt);

    test::WriteFile(scratch / "c.txt", "dropped c");
    const AddReport dropped = AddKom(archive, {{scratch / "c.txt", "c.txt"}});
    ASSERT_TRUE(dropped.stamp);
    // The stamp comes from the writer's own report, not from a new look at the disk, and the names
    // limit which files are judged again. Here that is c.txt, which was not opened for editing.
    edits.EditedHere(OpenArchive(archive), {"c.txt"}, *dropped.stamp);
    EXPECT_FALSE(edits.CheckArchive());
    EXPECT_FALSE(edits.ArchiveChangedOutside());
    EXPECT_EQ(edits.ChangedNames(), std::vector<std::string>{"a.txt"});   // b.txt stays discarded

    // A drop that rewrote a.txt with the bytes saved: no change left; b.txt rewritten: judged again.
    fs::create_directories(scratch / "drop");
    test::WriteFile(scratch / "drop" / "a.txt", "saved again");
    // These bytes differ from the private file's "saved b.txt", so once b.txt is among the
    // rewritten names its discarded save counts again.
    test::WriteFile(scratch / "drop" / "b.txt", "other b");
    const AddReport again = AddKom(archive, {{scratch / "drop" / "a.txt", "a.txt"}, {scratch / "drop" / "b.txt", "b.txt"}});
    ASSERT_TRUE(again.stamp);
    edits.EditedHere(OpenArchive(archive), {"a.txt", "b.txt"}, *again.stamp);
    EXPECT_FALSE(edits.CheckArchive());
    EXPECT_EQ(edits.ChangedNames(), std::vector<std::string>{"b.txt"});

    // Another program that writes the archive between the edit and the
    // window's read of it is not taken for the edit.
    const AddReport mine = AddKom(archive, {{scratch / "drop" / "b.txt", "d.txt"}});
    ASSERT_TRUE(mine.stamp);
    test::WriteFile(scratch / "e.txt", "from another program");
    AddKom(archive, {{scratch / "e.txt", "e.txt"}});
    // The archive opened here already contains e.txt, but the stamp passed is that of the earlier
    // write. The mismatch is what lets CheckArchive notice the second write; a stamp taken now
    // would hide it.
    edits.EditedHere(OpenArchive(archive), {"d.txt"}, *mine.stamp);
    EXPECT_TRUE(edits.CheckArchive());
    EXPECT_TRUE(edits.ArchiveChangedOutside());
}

// A window reads its archive again after an edit by the path it shows.
TEST(EditBarTest, TheArchiveShownOpensAgainByItsOwnPath)
{
    test::ScratchFolder scratch;
    test::WriteFile(scratch / "a.kom", test::HandMadeArchive({Entry("a.txt", "aaa")}));
    test::TestWindow window;
    ASSERT_TRUE(window.model.Open(scratch / "a.kom"));
    test::WriteFile(scratch / "b.txt", "bbb");
    AddKom(scratch / "a.kom", {{scratch / "b.txt", "b.txt"}});
    // The path comes from the very model that is about to load it, so it has to survive Open
    // replacing the model's state.
    ASSERT_TRUE(window.model.Open(window.model.ArchivePath())) << window.model.OpenFailure();
    EXPECT_EQ(window.model.ArchivePath(), scratch / "a.kom");
    // One row before, two now: the rewritten archive was read, not the earlier one kept.
    EXPECT_EQ(window.model.RowCount(), 2u);
}

TEST(EditBarTest, ThePrivateFolderIsMadeOnceWhenAsked)
{
    test::ScratchFolder scratch;
    test::WriteFile(scratch / "a.kom", test::HandMadeArchive({Entry("a.txt", "aaa")}));
    test::TestWindow window;
    ASSERT_TRUE(window.model.Open(scratch / "a.kom"));
    // Opening an archive makes no private folder; the path stays empty until MakePrivateFolder is
    // called, and later calls return the same folder.
    EXPECT_EQ(window.model.PrivateFolder(), fs::path());
    const fs::path folder = window.model.MakePrivateFolder();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(window.model.PrivateFolder(), folder);
    EXPECT_EQ(window.model.MakePrivateFolder(), folder);
    std::vector<fs::path> taken;
    // The callback fills a local by reference, so WaitForJob must return before taken is read and
    // before it goes out of scope.
    window.model.TakeOut({0}, [&](const JobEnd&, const std::vector<fs::path>& files) { taken = files; });
    window.WaitForJob();
    EXPECT_EQ(taken, std::vector<fs::path>{folder / "a.txt"});
}

} // namespace
} // namespace kom::browse
