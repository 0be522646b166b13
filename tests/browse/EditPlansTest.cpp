#include "browse/BrowseTestSupport.h"
#include "browse/EditPlans.h"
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

#include <functional>

namespace kom::browse {
namespace {

namespace fs = std::filesystem;
using test::Entry;
using test::EntryBytes;
using test::ArchiveEntry;
using test::ReadFile;
using test::WriteFile;

std::vector<std::string> EntryNames(const fs::path& archive)
{
    const OpenedArchive opened = OpenArchive(archive);
    std::vector<std::string> names;
    for (const IndexedEntry& entry : opened.index.entries)
        names.emplace_back(entry.name);
    return names;
}

class EditPlansTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(archive, test::HandMadeArchive({Entry("a.txt", "aaa"), Entry("b.txt", "bbb"), Entry("c.txt", "ccc")}));
        fs::create_directories(drops);
    }
    fs::path Drop(const std::string& name, const std::string& bytes)
    {
        WriteFile(drops / name, bytes);
        return drops / name;
    }
    FileStamp Stamp() const { return *StampOf(archive); }

    test::ScratchFolder scratch;
    fs::path archive = scratch / "a.kom";
    fs::path drops = scratch / "dropped";
};

// One drop replaces, adds and skips what equals its entry; the question
// names the replaced entries with both sizes and defaults to No; the edit
// keeps every other entry byte for byte and the archive verifies clean.
TEST_F(EditPlansTest, DropReplacesAddsAndSkipsInOneEdit)
{
    const std::vector<fs::path> dropped = {Drop("a.txt", "a new a"), Drop("b.txt", "bbb"), Drop("d.txt", "dddd")};
    const FileStamp before = Stamp();
    const DropPlan plan = PlanDrop(OpenArchive(archive), archive, dropped);
    ASSERT_EQ(plan.refusal, "");
    ASSERT_EQ(plan.replaced.size(), 1u);
    EXPECT_EQ(plan.replaced[0].name, "a.txt");
    EXPECT_EQ(plan.replaced[0].oldSize, 3u);
    EXPECT_EQ(plan.replaced[0].newSize, 7u);
    EXPECT_EQ(plan.added, std::vector<std::string>{"d.txt"});
    EXPECT_EQ(plan.unchanged, std::vector<std::string>{"b.txt"});
    EXPECT_EQ(UnchangedText(plan), "1 file equals its entry and was skipped: b.txt");

    const std::optional<Question> question = ReplaceQuestion(plan);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text, "Replace 1 file?");
    EXPECT_EQ(question->lines, std::vector<std::string>{"a.txt: 3 bytes → 7 bytes"});
    EXPECT_FALSE(question->defaultYes);

    const std::string cBefore = EntryBytes(archive, "c.txt");
    const AddReport report = WriteDrop(archive, plan, before);
    EXPECT_TRUE(report.rewritten);
    EXPECT_EQ(report.stamp, StampOf(archive));   // the new archive's, for the window to keep
    EXPECT_EQ(EntryNames(archive), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
    EXPECT_EQ(EntryBytes(archive, "a.txt"), "a new a");
    EXPECT_EQ(EntryBytes(archive, "b.txt"), "bbb");
    EXPECT_EQ(EntryBytes(archive, "c.txt"), cBefore);
    EXPECT_EQ(EntryBytes(archive, "d.txt"), "dddd");
    const VerifyReport verified = VerifyKom(archive);
    EXPECT_TRUE(verified.problems.empty());
    EXPECT_TRUE(verified.warnings.empty());
}

// A drop that replaces nothing asks nothing; one of only unchanged files writes nothing.
TEST_F(EditPlansTest, DropOfEqualFilesAsksNothingAndWritesNothing)
{
    const std::string bytes = ReadFile(archive);
    const DropPlan plan = PlanDrop(OpenArchive(archive), archive, {Drop("a.txt", "aaa"), Drop("c.txt", "ccc")});
    EXPECT_FALSE(ReplaceQuestion(plan));
    EXPECT_TRUE(plan.files.empty());
    EXPECT_EQ(UnchangedText(plan), "2 files equal their entries and were skipped: a.txt, c.txt");
    const AddReport report = WriteDrop(archive, plan, Stamp());
    EXPECT_FALSE(report.rewritten);
    EXPECT_EQ(report.stamp, Stamp());
    EXPECT_EQ(ReadFile(archive), bytes);
}

// What `kom add` refuses, a drop refuses, naming the file and the reason,
// and plans nothing to write.
TEST_F(EditPlansTest, DropRefusesWhatKomAddRefuses)
{
    fs::create_directories(drops / "folder");
    fs::create_directories(drops / "other");
    WriteFile(drops / "other" / "d.txt", "x");
    const struct {
        std::vector<fs::path> files;
        std::string reason;
    } cases[] = {
        {{Drop("ok.txt", "1"), drops / "folder"}, "is a folder; kom add takes files"},
        {{Drop(".komignore", "*.bak")}, ".komignore"},
        {{Drop(".a.txt.abcdefghij.tmp", "t")}, "temporary"},
        {{Drop("A.TXT", "other case")}, "letter case"},
        {{Drop("d.txt", "1"), drops / "other" / "d.txt"}, "given twice"},
        {{archive}, "the archive itself"},
    };
    const std::string bytes = ReadFile(archive);
    for (const auto& c : cases) {
        const DropPlan plan = PlanDrop(OpenArchive(archive), archive, c.files);
        EXPECT_NE(plan.refusal.find(c.reason), std::string::npos) << plan.refusal;
        EXPECT_NE(plan.refusal.find(c.files.back().filename().string()), std::string::npos) << plan.refusal;
        EXPECT_TRUE(plan.files.empty() && plan.replaced.empty() && plan.added.empty()) << plan.refusal;
    }
    EXPECT_EQ(ReadFile(archive), bytes);
}

#ifndef _WIN32
// A name Windows cannot hold is stored, as by kom add, with its warning.
// (On Windows no such file can be dropped: "aux.txt" is a device there.)
TEST_F(EditPlansTest, DropWarnsOfANameWindowsCannotHold)
{
    const DropPlan plan = PlanDrop(OpenArchive(archive), archive, {Drop("aux.txt", "1")});
    EXPECT_EQ(plan.refusal, "");
    EXPECT_EQ(plan.added, std::vector<std::string>{"aux.txt"});
    ASSERT_EQ(plan.warnings.size(), 1u);
    EXPECT_NE(plan.warnings[0].find("Windows"), std::string::npos) << plan.warnings[0];
}
#endif

// The questions' texts and defaults; of many names the first ten, then a count.
TEST_F(EditPlansTest, QuestionsNameTheFirstTenThenHowManyMore)
{
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("e" + std::to_string(i));
    const struct {
        std::size_t count;
        std::string text;
        std::size_t lines;
        std::string last;
    } cases[] = {
        {1, "Delete 1 entry?", 1, "e0"},
        {10, "Delete 10 entries?", 10, "e9"},
        {11, "Delete 11 entries?", 11, "and 1 more"},
        {12, "Delete 12 entries?", 11, "and 2 more"},
    };
    for (const auto& c : cases) {
        const Question question = DeleteQuestion({names.begin(), names.begin() + static_cast<std::ptrdiff_t>(c.count)});
        EXPECT_EQ(question.text, c.text);
        EXPECT_FALSE(question.defaultYes);
        ASSERT_EQ(question.lines.size(), c.lines) << c.text;
        EXPECT_EQ(question.lines.front(), "e0");
        EXPECT_EQ(question.lines.back(), c.last);
    }

    DropPlan plan;
    for (int i = 0; i < 3; ++i)
        plan.replaced.push_back({"r" + std::to_string(i), 2048, 10});
    const std::optional<Question> replace = ReplaceQuestion(plan);
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->text, "Replace 3 files?");
    EXPECT_FALSE(replace->defaultYes);
    EXPECT_EQ(replace->lines[0], "r0: 2.0 KiB → 10 bytes");
}

// Del deletes exactly the selected entries: one whose name reads as a
// pattern is that entry alone, and of entries sharing a name only those
// selected go.
TEST_F(EditPlansTest, DeleteTakesExactlyTheSelectedEntries)
{
    const std::string bytes = test::HandMadeArchive(
        {Entry("a.txt", "aaa"), Entry("*.txt", "star"), Entry("d", "first d"), Entry("c.txt", "ccc"),
         Entry("d", "second d")});
    const struct {
        std::vector<std::size_t> selected;
        std::vector<std::string> left;
        std::string d;   // the bytes of the d left, if any
    } cases[] = {
        {{1}, {"a.txt", "d", "c.txt", "d"}, ""},
        {{2}, {"a.txt", "*.txt", "c.txt", "d"}, "second d"},
        {{4}, {"a.txt", "*.txt", "d", "c.txt"}, "first d"},
        {{4, 2}, {"a.txt", "*.txt", "c.txt"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected[0]);
        WriteFile(archive, bytes);
        const DeleteReport report = WriteDelete(archive, c.selected, Stamp());
        EXPECT_TRUE(report.rewritten);
        EXPECT_EQ(report.removed.size(), c.selected.size());
        EXPECT_EQ(report.stamp, StampOf(archive));
        EXPECT_EQ(EntryNames(archive), c.left);
        if (!c.d.empty())
            EXPECT_EQ(EntryBytes(archive, "d"), c.d);
        EXPECT_EQ(EntryBytes(archive, "c.txt"), "ccc");
        EXPECT_TRUE(VerifyKom(archive).problems.empty());
    }
    // A number past the table is refused, naming the archive.
    WriteFile(archive, bytes);
    try {
        WriteDelete(archive, {5}, Stamp());
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("a.kom"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadFile(archive), bytes);
}

// F2 is refused as kom rename refuses; a change of its own letter case is a rename.
TEST_F(EditPlansTest, RenameIsRefusedAsKomRenameRefuses)
{
    const OpenedArchive opened = OpenArchive(archive);
    const struct {
        std::string name;
        std::string reason;   // "" for allowed
    } cases[] = {
        {"b.txt", "already in the archive"},
        {"B.TXT", "letter case"},
        {".komignore", "cannot name an entry so"},
        {".KomIgnore", "cannot name an entry so"},
        {".x.abcdefghij.tmp", "cannot name an entry so"},
        {"a/b", "cannot name an entry so"},
        {"", "cannot name an entry so"},
        {"A.TXT", ""},
        {"new.txt", ""},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> refusal = RenameRefusal(opened.index, 0, c.name);
        if (c.reason.empty())
            EXPECT_FALSE(refusal) << c.name << ": " << refusal.value_or("");
        else
            EXPECT_NE(refusal.value_or("").find(c.reason), std::string::npos) << c.name << ": " << refusal.value_or("");
    }
    // Allowed, with the warnings kom rename gives.
    EXPECT_TRUE(RenameWarnings("new.txt").empty());
    ASSERT_EQ(RenameWarnings("con.txt").size(), 1u);
    EXPECT_NE(RenameWarnings("con.txt")[0].find("Windows"), std::string::npos);
    EXPECT_FALSE(RenameRefusal(opened.index, 0, "con.txt"));
    const FileStamp renamed = WriteRename(archive, "a.txt", "A.TXT", Stamp());
    EXPECT_EQ(renamed, StampOf(archive));
    EXPECT_EQ(EntryNames(archive), (std::vector<std::string>{"A.TXT", "b.txt", "c.txt"}));
}

// Each edit writes nothing over a change another program made after the
// window read the archive: the outside change stays, and the reason says so.
TEST_F(EditPlansTest, NoEditWritesOverAnOutsideChange)
{
    const FileStamp read = Stamp();
    const DropPlan plan = PlanDrop(OpenArchive(archive), archive, {Drop("a.txt", "mine")});
    AddKom(archive, {{Drop("outside.txt", "theirs"), "outside.txt"}});
    const std::string changed = ReadFile(archive);
    const auto refused = [&](const std::function<void()>& edit) {
        try {
            edit();
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find("changed by another program"), std::string::npos) << error.what();
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { WriteDrop(archive, plan, read); }));
    EXPECT_TRUE(refused([&] { WriteDelete(archive, {1}, read); }));
    EXPECT_TRUE(refused([&] { WriteRename(archive, "b.txt", "e.txt", read); }));
    EXPECT_EQ(ReadFile(archive), changed);
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"a.kom", "dropped"}));
}

// Through the window's model: the plan on the archive it shows, written
// against the state it read; a change made after the window opened the
// archive (here between open and drop) is not written over.
TEST_F(EditPlansTest, TheModelsArchiveAndItsStampGuardTheEdit)
{
    test::TestWindow window;
    ASSERT_TRUE(window.model.Open(archive));
    window.WaitForCheck();
    const DropPlan plan = PlanDrop(*window.model.Archive(), archive, {Drop("a.txt", "mine")});
    AddKom(archive, {{Drop("outside.txt", "theirs"), "outside.txt"}});
    const std::string changed = ReadFile(archive);
    EXPECT_THROW(WriteDrop(archive, plan, window.model.ReadAs()), Error);
    EXPECT_EQ(ReadFile(archive), changed);

    ASSERT_TRUE(window.model.Open(archive));
    window.WaitForCheck();
    const DropPlan again = PlanDrop(*window.model.Archive(), archive, {Drop("a.txt", "mine")});
    EXPECT_TRUE(WriteDrop(archive, again, window.model.ReadAs()).rewritten);
    EXPECT_EQ(EntryBytes(archive, "a.txt"), "mine");
    EXPECT_EQ(EntryBytes(archive, "outside.txt"), "theirs");
}

} // namespace
} // namespace kom::browse
