// add, delete and rename: which entries they touch, what they keep as it
// lies, and what they refuse without writing anything.
#include "format/ArchiveIndex.h"
#include "format/EntryCodec.h"
#include "format/NumberText.h"
#include "names/NamePattern.h"
#include "ops/AddKom.h"
#include "ops/CatKom.h"
#include "ops/DeleteKom.h"
#include "ops/ExtractChoice.h"
#include "ops/PackKom.h"
#include "ops/RenameKom.h"
#include "ops/UpdateKom.h"
#include "ops/VerifyKom.h"
#include "platform/Error.h"
#include "platform/MemoryStream.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <tuple>
#include <atomic>
#include <functional>
#include <set>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::IndexOf;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

using test::Decoded;
using test::StreamOf;

// Name and decoded content of every entry, in table order.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& archive)
{
    std::vector<std::pair<std::string, std::string>> contents;
    // The range is a member of a temporary index, which the loop keeps alive until it ends. The
    // names are copied into strings because the returned pairs outlive that index.
    for (const IndexedEntry& entry : IndexOf(archive).entries)
        contents.emplace_back(std::string(entry.name), Decoded(archive, entry));
    return contents;
}

void ExpectSound(const fs::path& archive)
{
    // Each problem becomes a failure of its own that does not stop the test, so one run shows them
    // all with the entry they concern. An archive without problems adds nothing.
    for (const Problem& problem : VerifyKom(archive).problems)
        ADD_FAILURE() << archive << ": " << problem.entry << ": " << problem.what;
}

// The size text is the decimal length of the plain content, and the stream is its zlib form. The
// file time is a parameter so that entries of one name can be told apart by it.
test::ArchiveEntry Entry(std::string name, const std::string& content, std::string fileTime = "40d978d8")
{
    test::ArchiveEntry entry;
    entry.name = std::move(name);
    entry.stream = test::ZlibStream(content);
    entry.size = std::to_string(content.size());
    entry.fileTime = std::move(fileTime);
    return entry;
}

// "a" twice: the second is the one an unpack leaves.
std::vector<test::ArchiveEntry> WithDuplicate()
{
    // The places are 0 for the first "a", 1 for "b", 2 for the second "a" and 3 for "c.txt"; the
    // tests below count on them. The two entries named "a" differ in content and file time, so
    // mixing them up shows in both.
    return {Entry("a", "first a", "11111111"), Entry("b", "bee"), Entry("a", "second a", "22222222"),
            Entry("c.txt", "sea")};
}

// Every stream of before that after still holds lies there byte for byte,
// with its Size and FileTime texts.
void ExpectKeptAsTheyLie(const std::string& before, const std::string& after, const std::vector<std::size_t>& keptOld,
                         const std::vector<std::size_t>& keptNew)
{
    // keptOld[k] and keptNew[k] are the table places of one entry before and after the edit.
    // Places are used because a name can occur twice. When "b" is deleted from the four entries,
    // old places 0, 2 and 3 pair with new places 0, 1 and 2.
    const ArchiveIndex old = IndexOf(before);
    const ArchiveIndex now = IndexOf(after);
    // Lists of unequal length would make the loop read past the end of keptNew. The assertion
    // leaves this helper only; the calling test goes on.
    ASSERT_EQ(keptOld.size(), keptNew.size());
    for (std::size_t k = 0; k < keptOld.size(); ++k) {
        const IndexedEntry& was = old.entries[keptOld[k]];
        const IndexedEntry& is = now.entries[keptNew[k]];
        // Each stream is looked up through its own index, so an entry may move within the archive
        // as long as its bytes stay the same.
        EXPECT_EQ(StreamOf(after, is), StreamOf(before, was)) << was.name;
        // An absent text is compared as "-", so an attribute that the edit dropped or filled in
        // shows up as a difference.
        EXPECT_EQ(is.record.size.value_or("-"), was.record.size.value_or("-")) << was.name;
        EXPECT_EQ(is.record.fileTime.value_or("-"), was.record.fileTime.value_or("-")) << was.name;
    }
}

TEST(EditKomTest, DeleteRemovesEveryEntryANameOrPatternChooses)
{
    struct Case {
        std::vector<std::string> operands;
        std::vector<std::string> left;       // names left, in order
        std::vector<std::size_t> keptOld;    // their places before
    };
    // The operands of one case work together: "*.txt" takes place 3 and "b" place 1, which leaves
    // both entries named "a" at 0 and 2. An empty archive is a valid outcome that must still be
    // written and pass verification.
    const Case cases[] = {
        {{"b"}, {"a", "a", "c.txt"}, {0, 2, 3}},
        {{"a"}, {"b", "c.txt"}, {1, 3}},              // every entry of a shared name
        {{"*.txt", "b"}, {"a", "a"}, {0, 2}},
        {{"[ab]", "c.txt"}, {}, {}},                  // all of them: an empty archive
        {{"c.tx?"}, {"a", "b", "a"}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const std::string before = test::HandMadeArchive(WithDuplicate());
        WriteFile(scratch / "x.kom", before);
        const DeleteReport report = DeleteKom(scratch / "x.kom", c.operands);
        EXPECT_TRUE(report.unmatched.empty());
        EXPECT_TRUE(report.rewritten);
        const std::string after = ReadFile(scratch / "x.kom");
        std::vector<std::string> names;
        for (const IndexedEntry& entry : IndexOf(after).entries)
            names.emplace_back(entry.name);
        EXPECT_EQ(names, c.left) << c.operands.front();
        // Entries are counted, not names: of the four, deleting "a" leaves two, so two must be
        // reported as removed although both carry one name.
        EXPECT_EQ(report.removed.size(), 4 - c.left.size());
        // What is left closes up in its old order, so the new places are simply 0, 1, 2 and so on,
        // up to the number of names left.
        ExpectKeptAsTheyLie(before, after, c.keptOld, [&] {
            std::vector<std::size_t> places(c.left.size());
            for (std::size_t i = 0; i < places.size(); ++i)
                places[i] = i;
            return places;
        }());
        ExpectSound(scratch / "x.kom");
        // The archive is the sole file in its folder, so a temporary file left behind by the
        // rewrite would appear here.
        EXPECT_EQ(test::FolderNames(scratch.path()), std::vector<std::string>{"x.kom"});
    }
}

// extract, cat, delete and rename choose entries alike: an operand that is
// exactly an entry's name chooses the entries of that name and nothing
// else, with or without ignoring letter case; any other is a pattern.
TEST(EditKomTest, EveryCommandChoosesEntriesAlike)
{
    // The names are picked to clash. Read as a pattern, "a[1].txt" matches "a1.txt" and not
    // itself, while "a1.txt" and "A1.TXT" are one name once letter case is ignored.
    const std::vector<test::ArchiveEntry> entries = {Entry("a[1].txt", "bracket"), Entry("a1.txt", "lower"),
                                                     Entry("A1.TXT", "upper"), Entry("b", "bee")};
    struct Case {
        std::vector<std::string> operands;
        bool ignoreCase;
        std::vector<std::string> chosen;   // in table order; empty: the operand chooses nothing
        bool name = false;                 // a name rename takes as its OLD
    };
    const Case cases[] = {
        {{"a[1].txt"}, false, {"a[1].txt"}, true},    // the name, not the pattern's a1.txt
        {{"a[1].txt"}, true, {"a[1].txt"}, true},
        {{"a1.txt"}, true, {"a1.txt"}, true},         // the exact name first, also ignoring case
        {{"A1.txt"}, true, {"a1.txt", "A1.TXT"}, true},  // no such name: a pattern in either case
        {{"A1.txt"}, false, {}, true},
        {{"a?.txt"}, false, {"a1.txt"}},
        {{"a?.txt"}, true, {"a1.txt", "A1.TXT"}},
        {{"a\\[1\\].txt"}, false, {"a[1].txt"}},
        {{"B"}, true, {"b"}, true},
        {{"b", "b", "a1.txt"}, false, {"a1.txt", "b"}},  // an operand given twice counts once
    };
    for (const Case& c : cases) {
        const std::string label = c.operands.front() + (c.ignoreCase ? " (ignoring case)" : "");
        ScratchFolder scratch;
        const std::string before = test::HandMadeArchive(entries);
        WriteFile(scratch / "x.kom", before);

        std::vector<std::string> extracted;
        // The choice consists of places in the table rather than references to entries, so it
        // stays usable when the index passed in is gone. The names are fetched from a fresh index
        // of the same bytes.
        for (const std::size_t i : ChooseEntries(IndexOf(before).entries, c.operands, c.ignoreCase).chosen)
            extracted.emplace_back(IndexOf(before).entries[i].name);
        EXPECT_EQ(extracted, c.chosen) << "extract " << label;

        MemoryStream out;
        try {
            CatKom(scratch / "x.kom", c.operands, out, {}, c.ignoreCase);
            // The chosen names are in table order, so joining their contents in that order gives
            // the output cat should write. For "b", "b", "a1.txt" that is "lower" and then "bee",
            // each once and not in the order of the operands.
            std::string expected;
            for (const std::string& name : c.chosen)
                for (const auto& [entryName, content] : Contents(before))
                    if (entryName == name)
                        expected += content;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Size()), expected) << "cat " << label;
        } catch (const Error& error) {
            // An error is accepted only where the operand chooses nothing. If cat returns without
            // one in such a case, the comparison above still demands empty output.
            EXPECT_TRUE(c.chosen.empty()) << "cat " << label << ": " << error.what();
        }

        // Extract's choice and cat only read, so they come first. This is the first step that
        // changes the archive.
        const DeleteReport report = DeleteKom(scratch / "x.kom", c.operands, {}, c.ignoreCase);
        EXPECT_EQ(report.removed, c.chosen) << "delete " << label;
        // In each case either all operands match or none does, so the unmatched list is empty
        // exactly when something is chosen. A case mixing the two would break this comparison.
        EXPECT_EQ(report.unmatched.empty(), !c.chosen.empty()) << "delete " << label;
        if (c.chosen.empty())
            EXPECT_EQ(ReadFile(scratch / "x.kom"), before) << "delete " << label;

        // rename ignores letter case where the system does.
        if (c.name && c.ignoreCase == kNamesIgnoreCase) {
            // The deletion has rewritten the archive, so the original bytes are put back for
            // rename to start from the same entries.
            WriteFile(scratch / "x.kom", before);
            try {
                RenameKom(scratch / "x.kom", c.operands.front(), "renamed");
                std::vector<std::string> names;
                for (const IndexedEntry& entry : IndexOf(ReadFile(scratch / "x.kom")).entries)
                    names.emplace_back(entry.name);
                // The last entry the name chooses is renamed.
                const auto renamed = std::find(names.begin(), names.end(), "renamed");
                ASSERT_NE(renamed, names.end()) << "rename " << label;
                // Rename leaves the table order alone, so the place of "renamed" in the new table
                // finds the old name in the old one. Where "A1.txt" is taken without regard to
                // case, places 1 and 2 match and the later one, "A1.TXT", must have changed.
                EXPECT_EQ(IndexOf(before).entries[static_cast<std::size_t>(renamed - names.begin())].name,
                          c.chosen.back()) << "rename " << label;
            } catch (const Error& error) {
                EXPECT_EQ(error.reason(), kNoEntryMatches) << error.what();
                EXPECT_EQ(ReadFile(scratch / "x.kom"), before) << "rename " << label;
            }
        }
    }
}

TEST(EditKomTest, AnOperandThatMatchesNothingChangesNothing)
{
    ScratchFolder scratch;
    const std::string before = test::HandMadeArchive(WithDuplicate());
    WriteFile(scratch / "x.kom", before);
    // "b" does match, yet an operand beside it that matches nothing holds back the whole deletion,
    // so "b" stays too.
    const DeleteReport report = DeleteKom(scratch / "x.kom", {"b", "nothing*", "A"});
    // On Windows "A" chooses the entries named "a", which leaves one unmatched operand. Elsewhere
    // there are two, reported in the order given.
    EXPECT_EQ(report.unmatched, (std::vector<std::string>{"nothing*"
#ifndef _WIN32
                                                          , "A"   // letter case counts, as the file system counts it
#endif
                                                          }));
    EXPECT_FALSE(report.rewritten);
    EXPECT_EQ(ReadFile(scratch / "x.kom"), before);
}

TEST(EditKomTest, RenameTakesTheLastEntryOfANameAndKeepsItsStream)
{
    ScratchFolder scratch;
    const std::string before = test::HandMadeArchive(WithDuplicate());
    WriteFile(scratch / "x.kom", before);
    // "a" stands at places 0 and 2. The entry at 2 is the one an unpack leaves on disk, so it
    // takes the new name and the one at 0 stays "a".
    RenameKom(scratch / "x.kom", "a", "\xE4\xB8\xAD\xE6\x96\x87.txt");   // 中文.txt
    const std::string after = ReadFile(scratch / "x.kom");
    EXPECT_EQ(Contents(after), (std::vector<std::pair<std::string, std::string>>{
                                   {"a", "first a"}, {"b", "bee"}, {"\xE4\xB8\xAD\xE6\x96\x87.txt", "second a"},
                                   {"c.txt", "sea"}}));
    // The renamed entry is compared as well: its stream, Size and FileTime must come through a
    // rename like those of its neighbours.
    ExpectKeptAsTheyLie(before, after, {0, 1, 2, 3}, {0, 1, 2, 3});
    // The checksums are the same: names are not part of them.
    EXPECT_EQ(IndexOf(after).entries[3].record.checkSum.value_or("-"), IndexOf(before).entries[3].record.checkSum.value_or("-"));
    ExpectSound(scratch / "x.kom");

    // A change of the entry's own letter case is a rename like any other.
    RenameKom(scratch / "x.kom", "c.txt", "C.TXT");
    // Giving this same name to "b" is refused while "c.txt" is there. Here the one entry it
    // resembles is the entry being renamed, so there is no clash.
    EXPECT_EQ(IndexOf(ReadFile(scratch / "x.kom")).entries[3].name, "C.TXT");
}

TEST(EditKomTest, RenameRefusesAndWritesNothing)
{
    struct Case {
        const char* oldName;
        const char* newName;
        // When the old name is not found, the error names the old name. In the other cases it
        // names the new one, which is what was refused.
        const char* entry;    // the entry the error names
        const char* reason;   // what the error says, in part
    };
    const Case cases[] = {
        {"missing", "z", "missing", kNoEntryMatches},
        {"b", "c.txt", "c.txt", "already in the archive"},
        {"b", "C.TXT", "C.TXT", "the same name but for letter case"},
        {"b", "\xC3\x84", "\xC3\x84", "the same name but for letter case"},    // Ä against ä, Unicode's rule
        {"b", "a", "a", "already in the archive"},
        {"b", "dir/x", "dir/x", "cannot name an entry so"},
        {"b", "..", "..", "cannot name an entry so"},
        {"b", "", "", "cannot name an entry so"},
        {"b", "tab\x01", "tab\x01", "cannot name an entry so"},
        // Names that would steer the next pack or update of the unpacked folder.
        {"b", ".komignore", ".komignore", "what pack and update leave out"},
        {"b", ".KOMIGNORE", ".KOMIGNORE", "what pack and update leave out"},
        {"b", ".b.abcdefghij.tmp", ".b.abcdefghij.tmp", "kom's temporary files"},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        std::vector<test::ArchiveEntry> entries = WithDuplicate();
        // Needed for the case of Ä against ä. In UTF-8 the two differ in their second byte, 84
        // against A4, so a comparison that folds only ASCII letters would let the new name
        // through.
        entries.push_back(Entry("\xC3\xA4", "a umlaut"));
        const std::string before = test::HandMadeArchive(entries);
        WriteFile(scratch / "x.kom", before);
        try {
            RenameKom(scratch / "x.kom", c.oldName, c.newName);
            ADD_FAILURE() << c.oldName << " -> " << c.newName << " was renamed";
        } catch (const Error& error) {
            // The path is that of the archive, as the names given to rename are entries and not
            // files on disk.
            EXPECT_EQ(error.path(), scratch / "x.kom");
            EXPECT_EQ(error.entry(), c.entry);
            EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.what();
        }
        // A refusal has to leave the old bytes in place and no temporary file beside them,
        // whichever check raised it.
        EXPECT_EQ(ReadFile(scratch / "x.kom"), before) << c.newName;
        EXPECT_EQ(test::FolderNames(scratch.path()), std::vector<std::string>{"x.kom"});
    }
}

TEST(EditKomTest, AddReplacesInPlaceAppendsInOrderAndKeepsTheRest)
{
    ScratchFolder scratch;
    const std::string before = test::HandMadeArchive(WithDuplicate());
    WriteFile(scratch / "x.kom", before);
    fs::create_directory(scratch / "in");
    WriteFile(scratch / "in" / "z-new", "zed");
    WriteFile(scratch / "in" / "a", "third a");
    WriteFile(scratch / "in" / "b", "bee");                   // the same bytes: kept
    WriteFile(scratch / "in" / "0-new", "zero");
    // The name on disk and the name in the archive are independent: this file becomes the content
    // of "c.txt".
    WriteFile(scratch / "in" / "anything", "as c");
    const AddReport report = AddKom(scratch / "x.kom", {{scratch / "in" / "z-new", "z-new"},
                                                        {scratch / "in" / "a", "a"},
                                                        {scratch / "in" / "b", "b"},
                                                        {scratch / "in" / "0-new", "0-new"},
                                                        {scratch / "in" / "anything", "c.txt"}});
    EXPECT_TRUE(report.rewritten);
    // There is one outcome for each file, in the order the files were given and not in table
    // order, so a caller can match the two lists by position.
    EXPECT_EQ(report.outcomes, (std::vector<EditOutcome>{EditOutcome::Added, EditOutcome::Replaced,
                                                          EditOutcome::Kept, EditOutcome::Added,
                                                          EditOutcome::Replaced}));
    const std::string after = ReadFile(scratch / "x.kom");
    // The file for "a" replaces the last entry of that name, at place 2, and leaves the first
    // alone. New entries follow at the end in the order given, so "z-new" comes before "0-new",
    // which sorting would turn round.
    EXPECT_EQ(Contents(after), (std::vector<std::pair<std::string, std::string>>{
                                   {"a", "first a"}, {"b", "bee"}, {"a", "third a"}, {"c.txt", "as c"},
                                   {"z-new", "zed"}, {"0-new", "zero"}}));
    // Only places 0 and 1 are compared. The entries at 2 and 3 hold new content, and the last two
    // did not exist before.
    ExpectKeptAsTheyLie(before, after, {0, 1}, {0, 1});
    ExpectSound(scratch / "x.kom");

    // Adding what is already there writes nothing.
    const std::string now = ReadFile(scratch / "x.kom");
    // Equal bytes alone would not reveal that the archive had been written again, so the time of
    // the last write is compared too.
    const fs::file_time_type written = fs::last_write_time(scratch / "x.kom");
    EXPECT_FALSE(AddKom(scratch / "x.kom", {{scratch / "in" / "z-new", "z-new"}}).rewritten);
    EXPECT_EQ(ReadFile(scratch / "x.kom"), now);
    EXPECT_EQ(fs::last_write_time(scratch / "x.kom"), written);
}

TEST(EditKomTest, AddRefusesBeforeWritingAnything)
{
    ScratchFolder scratch;
    std::vector<test::ArchiveEntry> entries = WithDuplicate();
    entries.push_back(Entry("\xC3\xA4.dds", "a umlaut"));
    const std::string before = test::HandMadeArchive(entries);
    WriteFile(scratch / "x.kom", before);
    WriteFile(scratch / "file", "bytes");
    fs::create_directory(scratch / "folder");
    // Appending with += keeps both slashes, where the / operator would add a single separator. The
    // case needs a path whose spelling differs from its tidy form.
    fs::path doubled = scratch.path();
    doubled += "//nothing";
    struct Case {
        std::vector<AddedFile> files;
        fs::path blamed;
        // An empty reason is found in any text, so those cases check only which path is blamed.
        const char* reason;
    };
    // Several cases put an acceptable file named "ok" before the one that is refused. The archive
    // must stay unchanged there too, so the files given have to be checked together before the
    // first is stored.
    const Case cases[] = {
        {{{scratch / "file", "C.TXT"}}, scratch / "file", "the same name but for letter case"},
        {{{scratch / "file", "\xC3\x84.DDS"}}, scratch / "file", "the same name but for letter case"},
        {{{scratch / "file", "n"}, {scratch / "file", "n"}}, scratch / "file", "given twice"},
        {{{scratch / "file", "n"}, {scratch / "file", "N"}}, scratch / "file", "differ only in letter case"},
        {{{scratch / "file", "bad\x02name"}}, scratch / "file", "cannot store it"},
        {{{scratch / "file", ".komignore"}}, scratch / "file", "what pack and update leave out"},
        {{{scratch / "file", "ok"}, {scratch / "file", ".KomIgnore"}}, scratch / "file", "what pack and update"},
        {{{scratch / "file", ".x.0123456789.tmp"}}, scratch / "file", "kom's temporary files"},
        {{{scratch / "file", "ok"}, {scratch / "nothing", "nothing"}}, scratch / "nothing", ""},
        {{{scratch / "folder", "folder"}}, scratch / "folder", ""},
        // Named as given, also where its folder is what is missing.
        {{{scratch / "no-folder" / "file", "file"}}, scratch / "no-folder" / "file", "cannot open"},
        {{{doubled, "nothing"}}, doubled, "cannot open"},
    };
    for (const Case& c : cases) {
        try {
            AddKom(scratch / "x.kom", c.files);
            ADD_FAILURE() << c.files.back().name << " was added";
        } catch (const Error& error) {
            // Comparing two paths with == goes element by element and takes a doubled slash for a
            // single one. The native texts are compared so that a tidied path in the error fails.
            EXPECT_EQ(error.path().native(), c.blamed.native()) << error.what();   // as given, to the letter
            EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(ReadFile(scratch / "x.kom"), before);
        EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"file", "folder", "x.kom"}));
    }
}

// Add and rename warn of a name an unpack cannot write, and still store it.
TEST(EditKomTest, AddAndRenameWarnOfNamesTooLongForAFile)
{
    // The letter é takes two bytes in UTF-8 but one unit in UTF-16, which lets a name pass one
    // length limit and break the other.
    const std::string e_acute = "\xC3\xA9";
    std::string manyBytes;   // 200 units, 400 bytes: too long for Linux only
    for (int i = 0; i < 200; ++i)
        manyBytes += e_acute;
    struct Case {
        std::string name;
        std::vector<std::string> said;   // a part of each warning, in order
    };
    // 255 units pass without a word and 256 bring a warning. The é name stays under that limit
    // with 200 units, but its 400 bytes are warned of. The last name has 300 letters and a dot, so
    // it brings two warnings, the dot's first and then the one for 301 units.
    const Case cases[] = {
        {std::string(255, 'n'), {}},
        {std::string(256, 'n'), {"256 UTF-16 units"}},
        {manyBytes, {"400 bytes long in UTF-8"}},
        {std::string(300, 'n') + ".", {"trailing dot", "301 UTF-16 units"}},
    };
    for (const Case& c : cases) {
        for (const bool rename : {false, true}) {
            ScratchFolder scratch;
            WriteFile(scratch / "x.kom", test::HandMadeArchive(WithDuplicate()));
            WriteFile(scratch / "file", "bytes");
            std::vector<std::string> warnings;
            OperationOptions options;
            // The callback collects the reasons in a local list by reference, so the list has to
            // outlive the edit below. A warning does not stop the edit, which still has to store
            // the name.
            options.warn = [&](const Warning& warning) { warnings.push_back(warning.reason); };
            if (rename)
                RenameKom(scratch / "x.kom", "b", c.name, options);
            else
                AddKom(scratch / "x.kom", {{scratch / "file", c.name}}, options);
            // The loop below indexes warnings by the expected count, so a shorter list has to end
            // the test here.
            ASSERT_EQ(warnings.size(), c.said.size()) << c.name.size() << (warnings.empty() ? "" : warnings[0]);
            for (std::size_t i = 0; i < c.said.size(); ++i)
                EXPECT_NE(warnings[i].find(c.said[i]), std::string::npos) << warnings[i];
            const ArchiveIndex index = IndexOf(ReadFile(scratch / "x.kom"));
            // Rename keeps "b" at place 1. An added entry follows the four existing ones and so
            // lands at place 4.
            EXPECT_EQ(index.entries[rename ? 1 : 4].name, c.name);
        }
    }
}

// Stops the operation as soon as it starts.
class StopAtStart final : public ProgressObserver {
public:
    // Only a reference is kept, so the flag must outlive the observer. The operation is handed the
    // same flag, which is how a call made to the observer reaches it.
    explicit StopAtStart(std::atomic<bool>& stop) : stop_(stop) {}
    // Setting the flag in this first call makes the moment of stopping the same in each run,
    // whatever the speed of the machine.
    void Started(std::size_t, std::uint64_t) override { stop_ = true; }
    void Advanced(std::size_t, std::uint64_t) override {}

private:
    std::atomic<bool>& stop_;
};

TEST(EditKomTest, AStoppedEditLeavesTheArchiveAsItWas)
{
    ScratchFolder scratch;
    const std::string before = test::HandMadeArchive(WithDuplicate());
    WriteFile(scratch / "new", "new");
    // Each edit would succeed if left alone, as "b" exists and neither "bb" nor "new" does. The
    // stop is thus the one reason for the error expected below.
    const std::vector<std::function<void(const OperationOptions&)>> edits = {
        [&](const OperationOptions& o) { DeleteKom(scratch / "x.kom", {"b"}, o); },
        [&](const OperationOptions& o) { RenameKom(scratch / "x.kom", "b", "bb", o); },
        [&](const OperationOptions& o) { AddKom(scratch / "x.kom", {{scratch / "new", "new"}}, o); },
    };
    for (const auto& edit : edits) {
        WriteFile(scratch / "x.kom", before);
        std::atomic<bool> stop{false};
        StopAtStart stopper(stop);
        try {
            // The options carry one thread, the observer and the flag that the observer sets. Both
            // have to be the ones from this round of the loop, with the flag still false when the
            // edit begins.
            edit({1, &stopper, &stop});
            ADD_FAILURE() << "the edit was not stopped";
        } catch (const Error& error) {
            EXPECT_EQ(error.reason(), "interrupted");
        }
        EXPECT_EQ(ReadFile(scratch / "x.kom"), before);
        // "new" is the input of the add and belongs here. Any further name would be something the
        // stopped edit left behind.
        EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"new", "x.kom"}));
    }
}

TEST(EditKomTest, AnyNumberOfThreadsWritesTheSameBytes)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "f");
    // The sizes go from 0 for "n0" to 55000 bytes for "n11" in steps of 5000, so an empty entry
    // and entries of quite different lengths lie side by side.
    for (int i = 0; i < 12; ++i)
        WriteFile(scratch / "f" / ("n" + std::to_string(i)), test::SampleBytes(static_cast<std::size_t>(i) * 5000, i));
    PackKom(scratch.path(), "f");
    const std::string packed = ReadFile(scratch / "f.Kom");
    for (int i = 0; i < 4; ++i)
        WriteFile(scratch / ("add" + std::to_string(i)), test::SampleBytes(60000 + i, 100 + i));
    std::string first;
    for (const unsigned threads : {1u, 3u}) {
        // Each round starts from the same packed bytes. Otherwise the second would find the files
        // already added and have nothing to write.
        WriteFile(scratch / "f.Kom", packed);
        // "n3" and "n9" exist and are replaced, "x1" and "x2" are new, so both kinds of work are
        // shared out among the threads.
        AddKom(scratch / "f.Kom", {{scratch / "add0", "n3"}, {scratch / "add1", "x1"}, {scratch / "add2", "x2"},
                                   {scratch / "add3", "n9"}},
               {threads});
        std::string bytes = ReadFile(scratch / "f.Kom");
        // The four bytes at offset 64 hold a time, which may differ between the two runs. They are
        // zeroed in both results, so any other difference comes from the number of threads.
        bytes.replace(64, 4, 4, '\0');   // the table time
        // The run with one thread comes first and sets the bytes that the run with three must
        // match.
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first) << threads << " threads";
    }
    ExpectSound(scratch / "f.Kom");
}

// The entries verify blames, by name.
std::set<std::string> Blamed(const fs::path& archive)
{
    // A set, so an entry with several problems counts once. Problems that carry no entry name are
    // left out, since the test below asks only about entries.
    std::set<std::string> blamed;
    for (const Problem& problem : VerifyKom(archive).problems)
        if (!problem.entry.empty())
            blamed.insert(problem.entry);
    return blamed;
}

// After any edit, verify blames exactly the kept entries it blamed before:
// never an entry it found intact, never one replaced by a file, whatever
// the damage before or after it (a CheckSum text changed, missing or no
// number; damaged data; two damaged neighbours).
TEST(EditKomTest, VerifyBlamesAfterAnEditOnlyTheKeptEntriesItBlamedBefore)
{
    const std::vector<std::string> names = {"A", "B", "C", "D"};
    struct Damage {
        const char* what;
        std::vector<std::size_t> at;   // the entries damaged
        std::function<void(test::ArchiveEntry&)> text;   // to the table's texts; none: to the data
        std::vector<std::size_t> dataAt = {};   // entries whose data is damaged besides
    };
    // Just the pointer is captured, so the text has to outlive the table of damages. The arguments
    // are string literals and the text of test::kAbsent; the entry is given the text when the
    // damage is applied.
    const auto checkSum = [](const char* text) {
        return [text](test::ArchiveEntry& entry) { entry.checkSum = text; };
    };
    // The first row is the control: nothing is damaged, so nothing may be blamed before or after
    // an edit. The places 0 to 3 stand for A to D, and most rows put damage at neighbouring
    // places, so that edits fall before, on and behind it.
    const Damage damages[] = {
        {"no damage", {}, {}},
        {"a changed CheckSum", {1}, checkSum("12345678")},
        {"a changed CheckSum of the first", {0}, checkSum("12345678")},
        {"two changed CheckSums in a row", {1, 2}, checkSum("0badf00d")},
        {"three changed CheckSums in a row", {0, 1, 2}, checkSum("0badf00d")},
        {"a missing CheckSum", {1}, checkSum(test::kAbsent.c_str())},
        {"a CheckSum that is no number", {1}, checkSum("zz")},
        {"two CheckSums that are no number", {1, 2}, checkSum("zz")},
        {"damaged data", {1}, {}},
        {"damaged data of the first", {0}, {}},
        {"damaged data twice in a row", {1, 2}, {}},
        {"damaged data, then a changed CheckSum", {2}, checkSum("12345678"), {1}},
        {"a changed CheckSum, then damaged data", {1}, checkSum("12345678"), {2}},
        {"damaged data, then a missing CheckSum", {2}, checkSum(test::kAbsent.c_str()), {1}},
        {"a missing CheckSum, then damaged data", {1}, checkSum(test::kAbsent.c_str()), {2}},
        {"a CheckSum that is no number, then damaged data", {1}, checkSum("zz"), {2}},
        {"changed CheckSums with an intact entry between", {0, 2}, checkSum("0badf00d")},
        {"a changed CheckSum, then a missing one", {1, 2},
         [](test::ArchiveEntry& entry) { entry.checkSum = entry.name == "B" ? "12345678" : test::kAbsent; }},
        {"a changed CheckSum, then one that is no number", {1, 2},
         [](test::ArchiveEntry& entry) { entry.checkSum = entry.name == "B" ? "12345678" : "zz"; }},
        {"a CheckSum that is no number, then a changed one", {1, 2},
         [](test::ArchiveEntry& entry) { entry.checkSum = entry.name == "B" ? "zz" : "12345678"; }},
        {"a changed CheckSum, then damaged data, then a changed CheckSum", {1, 3}, checkSum("12345678"), {2}},
    };
    struct Edit {
        const char* what;
        std::function<void(const fs::path& archive, const fs::path& folder)> run;
        std::set<std::string> byFile;   // entries that a file gives: intact after
    };
    // "add B as it is" offers the very content B was made from. B must come out intact even if its
    // CheckSum or data was damaged, so equal content is no reason to leave a damaged entry as it
    // lies.
    const Edit edits[] = {
        {"delete A", [](const fs::path& a, const fs::path&) { DeleteKom(a, {"A"}); }, {}},
        {"delete B", [](const fs::path& a, const fs::path&) { DeleteKom(a, {"B"}); }, {}},
        {"delete C", [](const fs::path& a, const fs::path&) { DeleteKom(a, {"C"}); }, {}},
        {"delete A and C", [](const fs::path& a, const fs::path&) { DeleteKom(a, {"A", "C"}); }, {}},
        {"rename B", [](const fs::path& a, const fs::path&) { RenameKom(a, "B", "B2"); }, {}},
        {"add B as it is", [](const fs::path& a, const fs::path& f) { AddKom(a, {{f / "B", "B"}}); }, {"B"}},
        {"add A changed", [](const fs::path& a, const fs::path& f) { AddKom(a, {{f / "changed", "A"}}); }, {"A"}},
        {"add B changed", [](const fs::path& a, const fs::path& f) { AddKom(a, {{f / "changed", "B"}}); }, {"B"}},
        {"add a new entry", [](const fs::path& a, const fs::path& f) { AddKom(a, {{f / "changed", "E"}}); }, {"E"}},
    };
    for (const Damage& damage : damages) {
        std::vector<test::ArchiveEntry> entries;
        for (const std::string& name : names)
            entries.push_back(Entry(name, "the content of " + name));
        if (damage.text)
            for (const std::size_t i : damage.at)
                damage.text(entries[i]);
        // Damage to texts goes into the entries before the archive is built, damage to data into
        // the finished bytes. The other way round, the CheckSum would be taken of the damaged data
        // and agree with it.
        std::string before = test::HandMadeArchive(entries);
        // Without a text change, the places in "at" mean data. With one, they mean texts, and
        // dataAt adds further places. The row with {2} and a CheckSum, then {1}, changes the text
        // of C and the data of B, and both count as damaged.
        std::vector<std::size_t> dataAt = damage.dataAt;
        if (!damage.text)
            dataAt = damage.at;
        std::vector<std::size_t> damaged = damage.at;
        damaged.insert(damaged.end(), damage.dataAt.begin(), damage.dataAt.end());
        for (const std::size_t i : dataAt) {
            const IndexedEntry entry = IndexOf(before).entries[i];   // a copy: the index is a temporary
            // The stream's last byte, of its check value: the CheckSum was taken of the bytes before.
            before[static_cast<std::size_t>(entry.offset) + static_cast<std::size_t>(entry.compressedSize) - 1] ^= 1;
        }
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(damage.what) + ", " + edit.what);
            // Each edit gets a folder and a copy of the archive of its own, so no edit builds on
            // the result of another.
            ScratchFolder scratch;
            fs::create_directory(scratch / "in");
            for (const std::string& name : names)
                WriteFile(scratch / "in" / name, "the content of " + name);
            WriteFile(scratch / "in" / "changed", "other bytes");
            WriteFile(scratch / "x.kom", before);
            const std::set<std::string> blamedBefore = Blamed(scratch / "x.kom");
            // Each damaged entry is blamed, and no other.
            std::set<std::string> damagedNames;
            for (const std::size_t i : damaged)
                damagedNames.insert(names[i]);
            for (const std::string& name : damagedNames)
                EXPECT_TRUE(blamedBefore.count(name)) << name;
            // The loop above names each entry that should be blamed and is not; this comparison
            // also catches one blamed without cause. It has to hold before the edit, because the
            // expectation for afterwards is derived from blamedBefore.
            EXPECT_EQ(blamedBefore, damagedNames);

            edit.run(scratch / "x.kom", scratch / "in");
            std::set<std::string> expected;
            for (const IndexedEntry& entry : IndexOf(ReadFile(scratch / "x.kom")).entries) {
                // The blame before the edit and the names in byFile use the old name, so "B2" is
                // looked up as "B". The expectation then holds the name the entry has now.
                const std::string name = entry.name == "B2" ? "B" : std::string(entry.name);
                // Entries that were deleted are not in the new table and drop out by themselves.
                // With the CheckSums of A, B and C changed, deleting A must leave B and C blamed,
                // and adding a file over A must do the same.
                if (blamedBefore.count(name) && !edit.byFile.count(name))
                    expected.insert(std::string(entry.name));
            }
            EXPECT_EQ(Blamed(scratch / "x.kom"), expected);
        }
    }
}

// What an edit keeps, it keeps as it lies: the header's signature, flag and
// zero word as read, and every attribute text of a kept entry, an absent
// one left out.
TEST(EditKomTest, AnEditKeepsTheHeaderAndTheKeptEntriesTextsAsTheyLie)
{
    std::vector<test::ArchiveEntry> entries = {Entry("A", "first"), Entry("B", "second"), Entry("C", "third"),
                                               Entry("D", "fourth")};
    // The texts are made irregular on purpose: another Algorithm, no Size for B, no FileTime and
    // no Algorithm for C. An edit that wrote these attributes anew in a uniform way would change
    // or fill in at least one of them.
    entries[0].algorithm = "2";
    entries[1].size = test::kAbsent;
    entries[2].fileTime = test::kAbsent;
    entries[2].algorithm = test::kAbsent;
    {
        // C's CheckSum in capitals, as a strict reader would not write it.
        const ArchiveIndex index = IndexOf(test::HandMadeArchive(entries));
        // The CheckSum is read back from a first build of the same entries and then only spelled
        // differently. Capitals and a leading zero leave a hexadecimal number as it was, so the
        // entry stays sound while its text becomes recognisable.
        std::string upper(*index.entries[2].record.checkSum);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        entries[2].checkSum = "0" + upper;
    }
    std::string before = test::HandMadeArchive(entries, "KOG GC TEAM MASSFILE V.0.4.");
    // Values other than zero in both words, the second not in its first byte, would be lost by an
    // edit that wrote a fixed header in place of the one it read.
    before[56] = 7;   // the flag word
    before[61] = 5;   // the zero word
    const std::string header = before.substr(0, 64);   // all but the table time and size

    struct Case {
        const char* what;
        std::function<void(const fs::path& archive, const fs::path& folder)> run;
    };
    // Each edit is aimed at D or at the new N, so A, B and C keep places 0 to 2 and can be
    // compared by place afterwards.
    const Case cases[] = {
        {"rename", [](const fs::path& a, const fs::path&) { RenameKom(a, "D", "E"); }},
        {"delete", [](const fs::path& a, const fs::path&) { DeleteKom(a, {"D"}); }},
        {"add", [](const fs::path& a, const fs::path& f) { AddKom(a, {{f / "N", "N"}}); }},
        {"add over", [](const fs::path& a, const fs::path& f) { AddKom(a, {{f / "N", "D"}}); }},
        {"update", [](const fs::path& a, const fs::path& f) { UpdateKom(a, f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        fs::create_directory(scratch / "in");
        // The files for A and C hold what their entries already hold, so update has no new content
        // for them. N is what gives update something to write.
        for (const auto& [name, content] :
             // No file for B: update keeps it as it lies (a file would replace
             // it, to give it a Size).
             std::vector<std::pair<std::string, std::string>>{{"A", "first"}, {"C", "third"}, {"N", "new"}})
            WriteFile(scratch / "in" / name, content);
        WriteFile(scratch / "x.kom", before);
        c.run(scratch / "x.kom", scratch / "in");
        const std::string after = ReadFile(scratch / "x.kom");
        // An edit that wrote nothing would pass all the comparisons below, so the archive has to
        // differ first.
        ASSERT_NE(after, before);
        // The header holds bytes that do not print, so it is compared as hexadecimal digits, which
        // a failure message can show. The first two characters of each HexText are cut off.
        const auto hex = [](const std::string& bytes) {
            std::string out;
            for (const char b : bytes)
                out += HexText(static_cast<unsigned char>(b)).substr(2);
            return out;
        };
        EXPECT_EQ(hex(after.substr(0, 64).substr(0, 52)), hex(header.substr(0, 52)));
        // Together with the line above, this covers bytes 0 to 51 and the two words at 56 to 63.
        // The four bytes at 52 are left out of the comparison.
        EXPECT_EQ(hex(after.substr(52 + 4, 8)), hex(header.substr(52 + 4, 8)));
        const ArchiveIndex old = IndexOf(before);
        const ArchiveIndex now = IndexOf(after);
        for (std::size_t i = 0; i < 3; ++i) {
            const TableRecord& was = old.entries[i].record;
            const TableRecord& is = now.entries[i].record;
            // Texts are compared, not the numbers they stand for: C's CheckSum with its extra zero
            // would equal the usual spelling as a number. A missing attribute reads as "(absent)",
            // so a Size that an edit supplied for B would show as well. The tuples hold pointers
            // into both indexes, which live until the end of the round.
            for (const auto& [attribute, a, b] :
                 std::vector<std::tuple<const char*, const TableText*, const TableText*>>{
                     {"Name", &was.name, &is.name}, {"Size", &was.size, &is.size},
                     {"CompressedSize", &was.compressedSize, &is.compressedSize},
                     {"CheckSum", &was.checkSum, &is.checkSum}, {"FileTime", &was.fileTime, &is.fileTime},
                     {"Algorithm", &was.algorithm, &is.algorithm}})
                EXPECT_EQ(b->value_or("(absent)"), a->value_or("(absent)")) << old.entries[i].name << " " << attribute;
        }
    }
}

} // namespace
} // namespace kom
