#include "browse/BrowseModel.h"
#include "browse/BrowseTestSupport.h"
#include "browse/EditPlans.h"
#include "ops/AddKom.h"
#include "names/NamePattern.h"
#include "ops/ExtractKom.h"
#include "ops/VerifyKom.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

namespace kom::browse {
namespace {

namespace fs = std::filesystem;
using test::Entry;
using test::ArchiveEntry;
using test::WriteFile;

std::vector<std::string> Names(const BrowseModel& model)
{
    std::vector<std::string> names;
    for (std::size_t r = 0; r < model.RowCount(); ++r)
        names.push_back(model.CellText(r, Column::Name));
    return names;
}

std::vector<std::size_t> Entries(const BrowseModel& model)
{
    std::vector<std::size_t> entries;
    for (std::size_t r = 0; r < model.RowCount(); ++r)
        entries.push_back(model.EntryOfRow(r));
    return entries;
}

class BrowseModelTest : public ::testing::Test {
protected:
    void Open(const std::vector<ArchiveEntry>& entries)
    {
        WriteFile(scratch / "a.kom", test::HandMadeArchive(entries));
        ASSERT_TRUE(window.model.Open(scratch / "a.kom")) << window.model.OpenFailure();
        window.WaitForCheck();
    }

    test::ScratchFolder scratch;
    test::TestWindow window;
    BrowseModel& model = window.model;
};

// Every column: ascending, ties in table order; reversed, descending with
// ties still in table order; the third click gives the table's order back.
// The expected order is worked out from the cells' own texts.
TEST_F(BrowseModelTest, SortsEachColumnStablyBothWaysAndBack)
{
    const std::string big(3000, 'q');
    Open({Entry("b.txt", "hello hello hello", "3a210000"), Entry("B.txt", "", "3a210000"),
          Entry("a.txt", big, "40d978d8"), Entry("ab", "hello hello hello", "3a210001"),
          Entry("a.txt", "x", "4a210000"), Entry("a.txt.bak", big, "40d978d8"),
          // A CheckSum that does not follow: a verdict of its own.
          {"zz", test::ZlibStream("zz"), "", "2", "deadbeef", "3a210000"}, Entry("c", "", "3a210000")});
    const std::size_t n = model.RowCount();
    ASSERT_EQ(n, 8u);
    std::vector<std::size_t> table(n);
    std::iota(table.begin(), table.end(), 0);
    ASSERT_EQ(Entries(model), table);

    // The ratio from the two size cells: "-" (no bytes) first.
    const auto ratioLess = [&](std::size_t a, std::size_t b) {
        const auto num = [&](std::size_t e, Column c) { return std::stoll(model.CellText(*model.RowOfEntry(e), c)); };
        const long long sa = num(a, Column::Size), sb = num(b, Column::Size);
        if (sa <= 0 || sb <= 0)
            return sa <= 0 && sb > 0;
        return num(a, Column::Packed) * sb < num(b, Column::Packed) * sa;
    };
    for (const Column column : {Column::Name, Column::Size, Column::Packed, Column::Ratio, Column::Time, Column::Check}) {
        SCOPED_TRACE(ColumnTitle(column));
        // The key of entry e, read from its cell in table order.
        model.SortBy(std::nullopt);
        const auto less = [&](std::size_t a, std::size_t b) {
            const std::string ta = model.CellText(a, column), tb = model.CellText(b, column);
            switch (column) {
            case Column::Size:
            case Column::Packed: return std::stoll(ta) < std::stoll(tb);
            case Column::Ratio: return ratioLess(a, b);
            case Column::Check: return model.VerdictOf(a) < model.VerdictOf(b);
            default: return ta < tb;   // names by their bytes; times as ISO text
            }
        };
        std::vector<std::size_t> ascending = table;
        std::stable_sort(ascending.begin(), ascending.end(), less);
        std::vector<std::size_t> descending = table;
        std::stable_sort(descending.begin(), descending.end(), [&](std::size_t a, std::size_t b) { return less(b, a); });
        ASSERT_NE(ascending, descending);

        model.ClickHeader(column);
        EXPECT_EQ(Entries(model), ascending);
        EXPECT_EQ(model.SortColumn(), column);
        model.ClickHeader(column);
        EXPECT_EQ(Entries(model), descending);
        EXPECT_TRUE(model.SortReversed());
        model.ClickHeader(column);
        EXPECT_EQ(Entries(model), table);
        EXPECT_FALSE(model.SortColumn());
    }
}

TEST_F(BrowseModelTest, CellsReadAsKomListShowsThem)
{
    // A line feed (as the table writes it), a C1 control and a mark that reverses the text after it.
    Open({Entry("evil&#10;\xc2\x9b" "2J\xe2\x80\xaetxt.exe", "abcabcabcabc", "40d978d8"), Entry("empty", "")});
    EXPECT_EQ(model.CellText(0, Column::Name), "evil\\x0a\\u009b2J\\u202etxt.exe");
    EXPECT_EQ(model.CellText(0, Column::Size), "12");
    EXPECT_EQ(model.CellText(0, Column::Ratio).back(), '%');
    EXPECT_EQ(model.CellText(1, Column::Ratio), "-");
    EXPECT_EQ(model.CellText(0, Column::Time).size(), 19u);
    EXPECT_EQ(model.CellText(0, Column::Check), VerdictText(Verdict::WindowsName));   // the line feed
    EXPECT_EQ(model.CellText(1, Column::Check), VerdictText(Verdict::Intact));
    EXPECT_NE(model.WindowTitle().find("a.kom"), std::string::npos);
}

// Both kinds of filter, each keystroke narrowing or widening, against a sort.
TEST_F(BrowseModelTest, FiltersByTextInAnyCaseOrByPattern)
{
    Open({Entry("Readme.TXT", "1"), Entry("readme.txt", "2"), Entry("data[1].lua", "3"), Entry("data1.lua", "4"),
          Entry("\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac.txt", "5"), Entry("notes.md", "6"),
          Entry("\xc5\xbfoup", "7")});
    struct Case {
        const char* filter;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"", {"Readme.TXT", "readme.txt", "data[1].lua", "data1.lua", "Ελληνικά.txt", "notes.md", "ſoup"}},
        {"SOUP", {"ſoup"}},                                         // the long s upper-cases to S
        {"ME.t", {"Readme.TXT", "readme.txt"}},
        {"\xce\xb5\xce\xbb\xce\xbb", {"Ελληνικά.txt"}},            // Greek, lower case for upper
        {"*.lua", {"data[1].lua", "data1.lua"}},
        {"DATA?.LUA", {"data1.lua"}},                               // a pattern, any letter case
        {"?\xce\x9b\xce\xbb*", {"Ελληνικά.txt"}},                  // "?Λλ*": the same in Greek
        {"data[1].lua", {"data[1].lua"}},                           // an entry's exact name is that entry
        {"data[12].lua", {"data1.lua"}},
        {"[", {}},                                                  // a pattern: "[" alone is plain, whole name
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        model.SetFilter(c.filter);
        EXPECT_EQ(Names(model), c.shown) << c.filter;
    }
    // Keystrokes: narrowing keeps the sort's order, widening brings back what it had hidden, in order.
    model.SetFilter("");
    model.ClickHeader(Column::Name);
    model.ClickHeader(Column::Name);
    const std::vector<std::string> typed[] = {
        {"Ελληνικά.txt", "ſoup", "readme.txt", "notes.md", "data[1].lua", "data1.lua", "Readme.TXT"},
        {"Ελληνικά.txt", "readme.txt", "notes.md", "data[1].lua", "data1.lua", "Readme.TXT"},   // "t"
        {"Ελληνικά.txt", "readme.txt", "Readme.TXT"},                                          // "tx"
        {"readme.txt", "Readme.TXT"},                                                          // "e.tx"
    };
    model.SetFilter("t");
    EXPECT_EQ(Names(model), typed[1]);
    model.SetFilter("tx");
    EXPECT_EQ(Names(model), typed[2]);
    model.SetFilter("e.tx");
    EXPECT_EQ(Names(model), typed[3]);
    model.SetFilter("tx");
    EXPECT_EQ(Names(model), typed[2]);
    model.SetFilter("");
    EXPECT_EQ(Names(model), typed[0]);
    // From a text to a pattern that holds it: all entries again, not the rows shown.
    model.SetFilter("lua");
    model.SetFilter("*lua");
    EXPECT_EQ(Names(model), (std::vector<std::string>{"data[1].lua", "data1.lua"}));
    model.SetFilter("*.md");
    EXPECT_EQ(Names(model), std::vector<std::string>{"notes.md"});
    // A pattern holding the text before it may show more than that text did.
    model.SetFilter("e");
    EXPECT_EQ(model.RowCount(), 3u);
    model.SetFilter("[!e]*");
    EXPECT_EQ(model.RowCount(), 7u);
}

// One entry of each verdict; the last cut off by the file's end.
TEST_F(BrowseModelTest, GivesEachEntryItsVerdict)
{
    std::vector<ArchiveEntry> entries = {
        Entry("sound.txt", "sound data"),
        {"garbled", "not a zlib stream", "", "5", "", "3a210000"},
        Entry("sound2.txt", "more sound data"),
        {"sum", test::ZlibStream("abc"), "", "3", "12345678", "3a210000"},
        Entry("sound3.txt", "yet more"),
        {"size", test::ZlibStream("abcd"), "", "9", "", "3a210000"},
        Entry("aux.txt", "a name Windows keeps for a device"),
        Entry("cut", std::string(5000, 'c') + test::SampleBytes(20000, 7)),
    };
    std::string bytes = test::HandMadeArchive(entries);
    bytes.resize(bytes.size() - 100);
    WriteFile(scratch / "a.kom", bytes);
    ASSERT_TRUE(model.Open(scratch / "a.kom")) << model.OpenFailure();
    // Marked before the check reaches it.
    EXPECT_EQ(model.VerdictOf(7), Verdict::CutOff);
    EXPECT_NE(model.CutOffText().find("1 entry lost"), std::string::npos) << model.CutOffText();
    window.WaitForCheck();
    ASSERT_EQ(model.Check().state, CheckProgress::State::Done);
    const Verdict expected[] = {Verdict::Intact,  Verdict::Damaged, Verdict::Intact,      Verdict::CheckSumBroken,
                                Verdict::Intact,  Verdict::Damaged, Verdict::WindowsName, Verdict::CutOff};
    for (std::size_t e = 0; e < 8; ++e) {
        EXPECT_EQ(model.VerdictOf(e), expected[e]) << e;
        EXPECT_EQ(model.ReasonOf(e).empty(), expected[e] == Verdict::Intact) << e;
    }
    EXPECT_EQ(model.CellText(7, Column::Ratio), "cut");
    EXPECT_EQ(model.Check().damaged, 4u);
    EXPECT_EQ(model.Check().warnings, 1u);
    model.SetShow(Show::DamagedOnly);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"garbled", "sum", "size", "cut"}));
    model.SetFilter("s");
    EXPECT_EQ(Names(model), (std::vector<std::string>{"sum", "size"}));
    model.SetShow(Show::All);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"sound.txt", "sound2.txt", "sum", "sound3.txt", "size"}));
    const std::string status = model.StatusText();
    EXPECT_NE(status.find("5 of 8 entries shown"), std::string::npos) << status;
    EXPECT_NE(status.find("checked: 4 entries damaged · 1 name Windows cannot hold"), std::string::npos) << status;
}

// The report names at most kMostProblemsListed; the verdicts cover every entry.
TEST_F(BrowseModelTest, EveryDamagedEntryOfAHugeCountHasItsVerdict)
{
    const std::size_t count = kMostProblemsListed * 3;
    std::vector<ArchiveEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i)
        entries[i] = {"e" + std::to_string(i), i % 2 ? "junk" : test::ZlibStream("ok"), "", "2", "", "3a210000"};
    Open(entries);
    std::size_t damaged = 0;
    for (std::size_t e = 0; e < count; ++e) {
        EXPECT_EQ(model.VerdictOf(e), e % 2 ? Verdict::Damaged : Verdict::Intact) << e;
        damaged += model.VerdictOf(e) == Verdict::Damaged;
    }
    EXPECT_EQ(damaged, count / 2);
    EXPECT_EQ(model.Check().damaged, count / 2);
}

TEST_F(BrowseModelTest, SaysWhyAnArchiveCannotBeRead)
{
    struct Case {
        const char* label;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"other file", "just some text, not an archive at all; long enough to have a header.........................",
         "not a KOM archive"},
        {"empty file", "", "a.kom"},
        {"table cut", test::HandMadeArchive({Entry("a", "b")}).substr(0, 90), "a.kom"},
    };
    for (const Case& c : cases) {
        WriteFile(scratch / "a.kom", c.bytes);
        EXPECT_FALSE(model.Open(scratch / "a.kom")) << c.label;
        EXPECT_NE(model.OpenFailure().find(c.reason), std::string::npos) << c.label << ": " << model.OpenFailure();
        EXPECT_EQ(model.EmptyText(), model.OpenFailure());
        EXPECT_EQ(model.RowCount(), 0u);
    }
    EXPECT_FALSE(model.Open(scratch / "missing.kom"));
    EXPECT_NE(model.OpenFailure().find("missing.kom"), std::string::npos);
}

// The selection is of entries: it follows them through a sort; a filter
// drops the ones it hides.
TEST_F(BrowseModelTest, SelectionFollowsEntriesThroughSortAndFilter)
{
    Open({Entry("d", "4444"), Entry("a", "1"), Entry("c", "333"), Entry("b", "22"), Entry("e", "55555")});
    const Modifiers none, ctrl{false, true, false}, shift{true, false, false};
    model.Click(1, none);           // a
    model.Click(3, ctrl);           // b
    EXPECT_EQ(model.SelectedEntries(), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(model.SelectedSize(), 3u);
    model.ClickHeader(Column::Name);   // a b c d e
    EXPECT_TRUE(model.IsSelected(0));
    EXPECT_TRUE(model.IsSelected(1));
    EXPECT_FALSE(model.IsSelected(2));
    EXPECT_EQ(model.FocusRow(), 1u);   // b, clicked last
    model.Click(3, shift);             // from the anchor b to d
    EXPECT_EQ(model.SelectedEntries(), (std::vector<std::size_t>{3, 2, 0}));
    model.Move(Action::MoveDown, shift, 10);   // to e
    EXPECT_EQ(model.SelectedEntries(), (std::vector<std::size_t>{3, 2, 0, 4}));
    model.Move(Action::MoveUp, none, 10);      // d alone
    EXPECT_EQ(model.SelectedEntries(), (std::vector<std::size_t>{0}));
    model.Move(Action::MoveHome, shift, 10);   // a to d
    EXPECT_EQ(model.SelectedCount(), 4u);
    model.SetFilter("[bcd]");
    EXPECT_EQ(model.SelectedEntries(), (std::vector<std::size_t>{3, 2, 0}));
    model.SetFilter("");
    EXPECT_EQ(model.SelectedEntries(), (std::vector<std::size_t>{3, 2, 0}));   // a stays dropped
    model.SelectAll();
    EXPECT_EQ(model.SelectedCount(), 5u);
    EXPECT_EQ(model.SelectedSize(), 15u);
    // The focus went with "a", which the filter hid: a page down starts from the top.
    model.Move(Action::MovePageDown, none, 2);
    EXPECT_EQ(model.SelectedEntries(), (std::vector<std::size_t>{2}));
    model.Click(2, ctrl);
    EXPECT_EQ(model.SelectedCount(), 0u);
    EXPECT_EQ(model.ChosenEntries().size(), 5u);   // nothing selected: every shown entry
    EXPECT_EQ(model.NamesToCopy(), "a\nb\nc\nd\ne\n");
}

// The plan names each chosen entry as itself: a name full of pattern
// characters takes no other entry with it (names every system can hold).
TEST_F(BrowseModelTest, ExtractsExactlyTheSelection)
{
    Open({Entry("[x]", "brackets"), Entry("x", "x"), Entry("a1.txt", "one"), Entry("a[1].txt", "bracket"),
          Entry("b[1].TXT", "upper"), Entry("y", "y")});
    const Modifiers ctrl{false, true, false};
    model.SetFilter("1");   // a1.txt a[1].txt b[1].TXT
    model.Click(1, {});
    model.Click(2, ctrl);
    model.SetFilter("");
    model.Click(*model.RowOfEntry(0), ctrl);   // "[x]"
    EXPECT_EQ(model.SelectedEntries(), (std::vector<std::size_t>{0, 3, 4}));
    const ExtractRequest request = model.ExtractionPlan(scratch / "out");
    EXPECT_FALSE(request.ignoreCase);
    const ExtractResult result = ExtractKom(request);
    EXPECT_EQ(result.written, 3u);
    EXPECT_EQ(test::FolderNames(scratch / "out"), (std::vector<std::string>{"[x]", "a[1].txt", "b[1].TXT"}));
    EXPECT_EQ(test::ReadFile(scratch / "out" / "a[1].txt"), "bracket");
    // Nothing selected: every entry shown.
    model.ClearSelection();
    model.SetFilter("[[xy]*");
    const ExtractResult shown = ExtractKom(model.ExtractionPlan(scratch / "out2"));
    EXPECT_EQ(test::FolderNames(scratch / "out2"), (std::vector<std::string>{"[x]", "x", "y"}));
    EXPECT_EQ(shown.written, 3u);
}

// Entries taken out for Enter or a drag: in the window's own folder,
// named as they are, never executable, gone with the window.
TEST_F(BrowseModelTest, TakesEntriesOutIntoThePrivateFolder)
{
    std::optional<test::TestWindow> own(std::in_place);
    BrowseModel& browser = own->model;
    WriteFile(scratch / "a.kom", test::HandMadeArchive({Entry("run.sh", "#!/bin/sh\necho hi\n"), Entry("b.txt", "bee"),
                                                        {"bad", "junk", "", "3", "", "3a210000"}}));
    ASSERT_TRUE(browser.Open(scratch / "a.kom"));
    std::vector<fs::path> paths;
    bool failed = false;
    browser.TakeOut({0, 1, 2}, [&](const JobEnd& end, const std::vector<fs::path>& written) {
        failed = end.error != nullptr;
        paths = written;
    });
    own->WaitForJob();
    const fs::path folder = browser.PrivateFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(failed);   // "bad" could not be written
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], folder / "run.sh");
    EXPECT_EQ(test::ReadFile(paths[1]), "bee");
#ifndef _WIN32
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const fs::path& path : paths)
        EXPECT_EQ(fs::status(path).permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                                     fs::perms::others_exec),
                  fs::perms::none)
            << path;
#endif
    // Kept while the window lives (a drop target copies after the drag),
    // also past the archive; gone with the window.
    browser.Close();
    EXPECT_TRUE(fs::exists(paths[1]));
    own.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(BrowseModelTest, AnyJobStopsTheCheckAndF5StartsItAgain)
{
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back(Entry("e" + std::to_string(i), test::SampleBytes(20000, i)));
    WriteFile(scratch / "a.kom", test::HandMadeArchive(entries));
    ASSERT_TRUE(model.Open(scratch / "a.kom"));
    model.RunJob([](const OperationOptions&) {}, [](const JobEnd&) {});
    EXPECT_NE(model.Check().state, CheckProgress::State::Running);
    window.WaitForJob();
    // Escape: with no work left, clears the filter.
    model.SetFilter("e1");
    EXPECT_TRUE(model.CancelOrClear());
    EXPECT_EQ(model.FilterText(), "");
    EXPECT_EQ(model.RowCount(), 200u);
    EXPECT_FALSE(model.CancelOrClear());
    model.StartCheck();
    window.WaitForCheck();
    EXPECT_EQ(model.Check().state, CheckProgress::State::Done);
    EXPECT_EQ(model.Check().entriesDone, 200u);
    EXPECT_NE(model.StatusText().find("all 200 entries are intact"), std::string::npos) << model.StatusText();
}

// After an edit, only what it wrote is checked again; every verdict is the
// one a fresh check of the new archive gives, kept entries' damage
// included, and the view stays on the same entries.
TEST_F(BrowseModelTest, ReadAgainChecksOnlyWhatTheEditWrote)
{
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(Entry("e" + std::to_string(i / 10) + std::to_string(i % 10), test::SampleBytes(3000, i)));
    entries[3] = {"e03", "not a zlib stream", "", "5", "", "3a210000"};                 // damaged
    entries[5] = {"e05", test::ZlibStream("abc"), "", "3", "12345678", "3a210000"};     // a CheckSum that does not follow
    entries[9] = {"e09", test::ZlibStream("abcd"), "", "4", "zz", "3a210000"};          // a CheckSum that is no number
    // Two entries of one name and the same texts, the second damaged: told apart by their place.
    std::string broken = test::ZlibStream("hello");
    broken.back() = static_cast<char>(broken.back() ^ 0x55);
    entries[7] = {"e07", test::ZlibStream("hello"), "", "5", "", "3a210000"};
    entries[8] = {"e07", broken, "", "5", "", "3a210000"};
    const std::string archiveBytes = test::HandMadeArchive(entries);
    WriteFile(scratch / "new", "a file that becomes a new entry");
    struct Case {
        std::vector<std::string> written;   // by a drop of files of these names
        std::vector<std::size_t> deleted;
    } cases[] = {
        {{"e06"}, {}},          // after a CheckSum that does not follow
        {{"e04"}, {}},          // after a damaged entry
        {{"e03"}, {}},          // the damaged one itself: judged anew
        {{"e10"}, {}},          // after a CheckSum that is no number
        {{"e00", "new"}, {}},   // the first, and one added at the end
        {{}, {2}},              // Del: nothing rewritten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.empty() ? "deleted" : c.written[0]);
        const fs::path archive = scratch / "a.kom";
        WriteFile(archive, archiveBytes);
        ASSERT_TRUE(model.Open(archive)) << model.OpenFailure();
        window.WaitForCheck();
        model.SortBy(Column::Name, true);
        model.SetFilter("e");
        model.Click(*model.RowOfEntry(3), {});
        model.Click(*model.RowOfEntry(6), {.ctrl = true});
        model.Click(*model.RowOfEntry(11), {.ctrl = true});

        std::uint64_t writtenBytes = 0;
        if (!c.written.empty()) {
            std::vector<AddedFile> files;
            for (const std::string& name : c.written) {
                const fs::path file = scratch / name;
                if (name != "new")
                    WriteFile(file, "new bytes of " + name);
                files.push_back({file, name});
            }
            ASSERT_TRUE(AddKom(archive, files).rewritten);
        } else {
            ASSERT_TRUE(WriteDelete(archive, c.deleted, model.ReadAs()).rewritten);
        }
        ASSERT_TRUE(model.ReadAgain(c.written)) << model.OpenFailure();
        window.WaitForCheck();
        ASSERT_EQ(model.Check().state, CheckProgress::State::Done);
        for (const std::string& name : c.written)
            for (const IndexedEntry& entry : model.Index()->entries)
                if (entry.name == name)
                    writtenBytes += static_cast<std::uint64_t>(entry.compressedSize);
        // Only the entries written were decoded.
        EXPECT_EQ(model.Check().entriesTotal, c.written.size());
        EXPECT_EQ(model.Check().bytesTotal, writtenBytes);

        test::TestWindow fresh;
        ASSERT_TRUE(fresh.model.Open(archive));
        fresh.WaitForCheck();
        ASSERT_EQ(model.EntryCount(), fresh.model.EntryCount());
        for (std::size_t e = 0; e < model.EntryCount(); ++e) {
            EXPECT_EQ(model.VerdictOf(e), fresh.model.VerdictOf(e)) << e;
            EXPECT_EQ(model.ReasonOf(e), fresh.model.ReasonOf(e)) << e;
        }
        EXPECT_EQ(model.Check().damaged, fresh.model.Check().damaged);
        const auto verdictOf = [&](const std::string& name) {
            for (std::size_t e = 0; e < model.EntryCount(); ++e)
                if (model.Index()->entries[e].name == name)
                    return model.VerdictOf(e);
            return Verdict::Unchecked;
        };
        const bool damagedRewritten = std::find(c.written.begin(), c.written.end(), "e03") != c.written.end();
        EXPECT_EQ(verdictOf("e03"), damagedRewritten ? Verdict::Intact : Verdict::Damaged);
        EXPECT_EQ(verdictOf("e05"), Verdict::CheckSumBroken);

        // The view: the same sort, filter and selected entries.
        EXPECT_EQ(model.SortColumn(), Column::Name);
        EXPECT_TRUE(model.SortReversed());
        EXPECT_EQ(model.FilterText(), "e");
        fresh.model.SortBy(Column::Name, true);
        fresh.model.SetFilter("e");
        EXPECT_EQ(Names(model), Names(fresh.model));
        std::vector<std::string> selected;
        for (const std::size_t e : model.SelectedEntries())
            selected.emplace_back(model.Index()->entries[e].name);
        EXPECT_EQ(selected, (std::vector<std::string>{"e11", "e06", "e03"}));
        ASSERT_TRUE(model.FocusRow());
        EXPECT_EQ(model.CellText(*model.FocusRow(), Column::Name), "e11");
    }
}

// Entries of one name with the same texts are told apart by their place
// among that name's entries; where Del took one of them, nothing tells
// which is left, and they are checked again.
TEST_F(BrowseModelTest, ReadAgainChecksANameWhoseEntriesDelTook)
{
    std::string broken = test::ZlibStream("hello");
    broken.back() = static_cast<char>(broken.back() ^ 0x55);   // its checksum no longer matches
    const std::vector<ArchiveEntry> entries = {{"d", broken, "", "5", "", "3a210000"}, Entry("x", "x"),
                                               Entry("d", "hello")};
    for (const std::size_t deleted : {0u, 2u}) {
        SCOPED_TRACE(deleted);
        Open(entries);
        ASSERT_EQ(model.VerdictOf(0), Verdict::Damaged);
        ASSERT_EQ(model.VerdictOf(2), Verdict::Intact);
        ASSERT_TRUE(WriteDelete(scratch / "a.kom", {deleted}, model.ReadAs()).rewritten);
        ASSERT_TRUE(model.ReadAgain({}));
        window.WaitForCheck();
        EXPECT_EQ(model.Check().entriesTotal, 1u);
        const std::size_t d = deleted == 0 ? 1 : 0;
        EXPECT_EQ(model.VerdictOf(d), deleted == 0 ? Verdict::Intact : Verdict::Damaged);
        EXPECT_EQ(model.VerdictOf(1 - d), Verdict::Intact);
    }
}

} // namespace
} // namespace kom::browse
