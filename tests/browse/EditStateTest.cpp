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

test::ArchiveEntry Entry(const std::string& name, const std::string& content)
{
    return {name, test::ZlibStream(content), "", std::to_string(content.size()), "", "3a210000"};
}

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
    PendingEdits edits(archive, *StampOf(archive));
    edits.Opened("a.txt", file);

    using B = BarButton;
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
    edits.Discard();
    expect("discarded", false, {});
    test::WriteFile(file, "saved again");
    ASSERT_TRUE(edits.Judge(file, OpenArchive(archive)));
    test::WriteFile(scratch / "c.txt", "outside");
    AddKom(archive, {{scratch / "c.txt", "c.txt"}});
    ASSERT_TRUE(edits.CheckArchive());
    expect("changed outside with a save", true, {B::Reopen, B::SaveElsewhere});
    edits.Reopened(OpenArchive(archive));
    expect("reopened", true, {B::WriteBack, B::Discard});   // the save still counts against the new archive
    edits.Discard();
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
        if (c.note.empty())
            EXPECT_EQ(check.Note(), "") << c.typed;
        else
            EXPECT_NE(check.Note().find(c.note), std::string::npos) << c.typed << ": " << check.Note();
    }
}

} // namespace
} // namespace kom::browse
