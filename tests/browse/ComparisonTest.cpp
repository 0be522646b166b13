#include "browse/BrowseTestSupport.h"
#include "browse/CompareRows.h"
#include "browse/Comparison.h"
#include "ops/AddKom.h"
#include "ops/CatKom.h"
#include "ops/OpenArchive.h"
#include "ops/VerifyKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/MemoryStream.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace kom::browse {
namespace {

namespace fs = std::filesystem;
using test::Entry;
using test::EntryBytes;
using Kind = Difference::Kind;
using test::ArchiveEntry;
using test::ReadFile;
using test::WriteFile;

class ComparisonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(archive, test::HandMadeArchive({Entry("a.txt", "aaa"), Entry("b.txt", "bbb"), Entry("c.txt", "ccc")}));
        fs::create_directories(folder);
        WriteFile(folder / "a.txt", "aaa");
        WriteFile(folder / "c.txt", "changed");
        WriteFile(folder / "d.txt", "new");
    }
    test::ScratchFolder scratch;
    fs::path archive = scratch / "a.kom";
    fs::path folder = scratch / "folder";
};

// Each row carries what kom diff prints for it; the files the archive
// lacks follow; the write back is kom update of the folder, after a
// question naming the counts, default No.
TEST_F(ComparisonTest, MarksEachRowAsKomDiffAndWritesBackAsKomUpdate)
{
    const Comparison comparison = Compare(archive, OpenArchive(archive).index, folder);
    EXPECT_TRUE(comparison.withFolder);
    EXPECT_EQ(comparison.marks,
              (std::vector<std::optional<Kind>>{std::nullopt, Kind::Deleted, Kind::Modified}));
    EXPECT_EQ(comparison.added, std::vector<std::string>{"d.txt"});
    EXPECT_EQ(comparison.modified, 1u);
    EXPECT_EQ(comparison.deleted, 1u);
    EXPECT_EQ(MarkText(Kind::Modified) + MarkText(Kind::Added) + MarkText(Kind::Deleted), "MAD");
    const std::optional<Question> question = UpdateQuestion(comparison);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text, "Update the archive from the folder: 1 replaced, 1 added?");
    EXPECT_EQ(question->lines, (std::vector<std::string>{"M c.txt", "A d.txt"}));
    EXPECT_FALSE(question->defaultYes);

    const std::string a = EntryBytes(archive, "a.txt");
    const std::string b = EntryBytes(archive, "b.txt");
    WriteUpdate(archive, comparison, *StampOf(archive));
    EXPECT_EQ(EntryBytes(archive, "a.txt"), a);
    EXPECT_EQ(EntryBytes(archive, "b.txt"), b);   // no file of its own: kept, as update keeps it
    EXPECT_EQ(EntryBytes(archive, "c.txt"), "changed");
    EXPECT_EQ(EntryBytes(archive, "d.txt"), "new");
    EXPECT_TRUE(VerifyKom(archive).problems.empty());
    // Compared again: only the kept entry without a file differs.
    const Comparison after = Compare(archive, OpenArchive(archive).index, folder);
    EXPECT_EQ(after.modified + after.added.size(), 0u);
    EXPECT_FALSE(UpdateQuestion(after));
}

// Duplicate names: each mark lands on its own entry, as the table orders them.
// An entry whose data does not decode is marked "!" and counted with the
// ones update replaces, never as one without a file.
TEST_F(ComparisonTest, ADamagedEntryIsMarkedAsKomDiffMarksIt)
{
    WriteFile(archive, test::HandMadeArchive({Entry("a.txt", "aaa"),
                                              {"c.txt", "no zlib stream here", "", "7", "", "3a210000"}}));
    const Comparison comparison = Compare(archive, OpenArchive(archive).index, folder);
    EXPECT_EQ(comparison.marks, (std::vector<std::optional<Kind>>{std::nullopt, Kind::Damaged}));
    EXPECT_EQ(MarkText(Kind::Damaged), "!");
    EXPECT_EQ(comparison.modified, 1u);
    EXPECT_EQ(comparison.deleted, 0u);
}

TEST_F(ComparisonTest, MarksOfEntriesSharingANameLandInTableOrder)
{
    WriteFile(archive, test::HandMadeArchive({Entry("a.txt", "old"), Entry("c.txt", "ccc"), Entry("a.txt", "aaa")}));
    WriteFile(folder / "c.txt", "ccc");
    fs::remove(folder / "d.txt");
    const Comparison comparison = Compare(archive, OpenArchive(archive).index, folder);
    // The first a.txt has no file of its own (the last of the name takes it): D.
    EXPECT_EQ(comparison.marks, (std::vector<std::optional<Kind>>{Kind::Deleted, std::nullopt, std::nullopt}));
}

// A second archive: M, D, then A, never written back; a folder's write back
// is refused over another program's change.
TEST_F(ComparisonTest, ASecondArchiveAndAnOutsideChange)
{
    WriteFile(scratch / "b.kom", test::HandMadeArchive({Entry("c.txt", "CCC"), Entry("e.txt", "e")}));
    const Comparison archives = Compare(archive, OpenArchive(archive).index, scratch / "b.kom");
    EXPECT_FALSE(archives.withFolder);
    EXPECT_EQ(archives.marks, (std::vector<std::optional<Kind>>{Kind::Deleted, Kind::Deleted, Kind::Modified}));
    EXPECT_EQ(archives.added, std::vector<std::string>{"e.txt"});
    EXPECT_FALSE(UpdateQuestion(archives));
    EXPECT_THROW(WriteUpdate(archive, archives, *StampOf(archive)), Error);

    const FileStamp read = *StampOf(archive);
    const Comparison comparison = Compare(archive, OpenArchive(archive).index, folder);
    AddKom(archive, {{folder / "d.txt", "outside.txt"}});
    const std::string changed = ReadFile(archive);
    EXPECT_THROW(WriteUpdate(archive, comparison, read), Error);
    EXPECT_EQ(ReadFile(archive), changed);
}

// A comparison of an archive that changed since the window read it is
// refused: its rows would be marked from another table.
TEST_F(ComparisonTest, AnArchiveChangedSinceItWasReadIsNotCompared)
{
    const OpenedArchive read = OpenArchive(archive);
    OperationOptions options;
    const FileStamp readAs = read.file.Stamp();
    options.readAs = &readAs;
    EXPECT_NO_THROW(Compare(archive, read.index, folder, options));
    WriteFile(scratch / "t", "t");
    AddKom(archive, {{scratch / "t", "t"}});
    try {
        Compare(archive, read.index, folder, options);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("a.kom"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("changed by another program"), std::string::npos) << error.what();
    }
}

// The list of a comparison: its marks as a column, the choice of the
// differing rows, the A rows after the entries; the bar with its write
// back for a folder only.
TEST_F(ComparisonTest, TheListShowsTheComparisonAsAColumnAndAFilter)
{
    test::TestWindow window;
    BrowseModel& model = window.model;
    ASSERT_TRUE(model.Open(archive));
    window.WaitForCheck();
    const Comparison comparison = Compare(archive, model.Archive()->index, folder);
    model.SetDiffering(DifferingEntries(comparison));
    const auto shown = [&] {
        std::vector<std::string> rows;
        for (std::size_t row = 0; row < model.RowCount(); ++row)
            rows.push_back(model.CellText(row, Column::Name) + " " + MarkCell(model, comparison, row));
        for (std::size_t added = 0; added < AddedRowsShown(model, comparison); ++added)
            rows.push_back(AddedRowCell(comparison, added, Column::Name) + " " +
                           MarkCell(model, comparison, model.RowCount() + added) +
                           AddedRowCell(comparison, added, Column::Size));
        return rows;
    };
    using Rows = std::vector<std::string>;
    EXPECT_EQ(shown(), (Rows{"a.txt ", "b.txt D", "c.txt M", "d.txt A"}));
    model.SetShow(Show::DifferingOnly);
    EXPECT_EQ(shown(), (Rows{"b.txt D", "c.txt M", "d.txt A"}));
    model.SetFilter("c");
    EXPECT_EQ(shown(), (Rows{"c.txt M", "d.txt A"}));
    model.SetFilter("");
    model.SetShow(Show::DamagedOnly);
    EXPECT_EQ(shown(), Rows{});
    model.SetShow(Show::DifferingOnly);
    model.SetDiffering({});   // the comparison ended
    EXPECT_EQ(model.RowCount(), 0u);
    EXPECT_FALSE(ShowLabel(Show::DifferingOnly).empty());
    EXPECT_FALSE(MarkColumnTitle().empty());

    const BarState bar = ComparisonBar(comparison);
    EXPECT_EQ(bar.text, "Compared with the folder folder: 1 modified, 1 added, 1 with no file.");
    EXPECT_EQ(bar.buttons, (std::vector<BarButton>{BarButton::Update, BarButton::EndComparison}));
    // A folder chosen with its path ending in a separator is named all the same.
    EXPECT_EQ(ComparisonBar(Compare(archive, model.Archive()->index, folder / "")).text, bar.text);
    WriteFile(scratch / "b.kom", test::HandMadeArchive({Entry("c.txt", "CCC")}));
    const BarState archives = ComparisonBar(Compare(archive, model.Archive()->index, scratch / "b.kom"));
    EXPECT_EQ(archives.text, "Compared with the archive b.kom: 1 modified, 0 added, 2 deleted.");
    EXPECT_EQ(archives.buttons, std::vector<BarButton>{BarButton::EndComparison});
}

} // namespace
} // namespace kom::browse
