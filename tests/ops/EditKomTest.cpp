// add, delete and rename: which entries they touch, what they keep as it
// lies, and what they refuse without writing anything.
#include "format/ArchiveIndex.h"
#include "format/EntryCodec.h"
#include "ops/AddKom.h"
#include "ops/DeleteKom.h"
#include "ops/PackKom.h"
#include "ops/RenameKom.h"
#include "ops/VerifyKom.h"
#include "platform/Error.h"
#include "platform/MemoryStream.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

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
    for (const IndexedEntry& entry : IndexOf(archive).entries)
        contents.emplace_back(std::string(entry.name), Decoded(archive, entry));
    return contents;
}

void ExpectSound(const fs::path& archive)
{
    for (const Problem& problem : VerifyKom(archive).problems)
        ADD_FAILURE() << archive << ": " << problem.entry << ": " << problem.what;
}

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
    return {Entry("a", "first a", "11111111"), Entry("b", "bee"), Entry("a", "second a", "22222222"),
            Entry("c.txt", "sea")};
}

// Every stream of before that after still holds lies there byte for byte,
// with its Size and FileTime texts.
void ExpectKeptAsTheyLie(const std::string& before, const std::string& after, const std::vector<std::size_t>& keptOld,
                         const std::vector<std::size_t>& keptNew)
{
    const ArchiveIndex old = IndexOf(before);
    const ArchiveIndex now = IndexOf(after);
    ASSERT_EQ(keptOld.size(), keptNew.size());
    for (std::size_t k = 0; k < keptOld.size(); ++k) {
        const IndexedEntry& was = old.entries[keptOld[k]];
        const IndexedEntry& is = now.entries[keptNew[k]];
        EXPECT_EQ(StreamOf(after, is), StreamOf(before, was)) << was.name;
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
        EXPECT_EQ(report.removed.size(), 4 - c.left.size());
        ExpectKeptAsTheyLie(before, after, c.keptOld, [&] {
            std::vector<std::size_t> places(c.left.size());
            for (std::size_t i = 0; i < places.size(); ++i)
                places[i] = i;
            return places;
        }());
        ExpectSound(scratch / "x.kom");
        EXPECT_EQ(test::FolderNames(scratch.path()), std::vector<std::string>{"x.kom"});
    }
}

TEST(EditKomTest, AnOperandThatMatchesNothingChangesNothing)
{
    ScratchFolder scratch;
    const std::string before = test::HandMadeArchive(WithDuplicate());
    WriteFile(scratch / "x.kom", before);
    const DeleteReport report = DeleteKom(scratch / "x.kom", {"b", "nothing*", "A"});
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
    RenameKom(scratch / "x.kom", "a", "\xE4\xB8\xAD\xE6\x96\x87.txt");   // 中文.txt
    const std::string after = ReadFile(scratch / "x.kom");
    EXPECT_EQ(Contents(after), (std::vector<std::pair<std::string, std::string>>{
                                   {"a", "first a"}, {"b", "bee"}, {"\xE4\xB8\xAD\xE6\x96\x87.txt", "second a"},
                                   {"c.txt", "sea"}}));
    ExpectKeptAsTheyLie(before, after, {0, 1, 2, 3}, {0, 1, 2, 3});
    // The checksums are the same: names are not part of them.
    EXPECT_EQ(IndexOf(after).entries[3].record.checkSum.value_or("-"), IndexOf(before).entries[3].record.checkSum.value_or("-"));
    ExpectSound(scratch / "x.kom");

    // A change of the entry's own letter case is a rename like any other.
    RenameKom(scratch / "x.kom", "c.txt", "C.TXT");
    EXPECT_EQ(IndexOf(ReadFile(scratch / "x.kom")).entries[3].name, "C.TXT");
}

TEST(EditKomTest, RenameRefusesAndWritesNothing)
{
    struct Case {
        const char* oldName;
        const char* newName;
        const char* entry;    // the entry the error names
        const char* reason;   // what the error says, in part
    };
    const Case cases[] = {
        {"missing", "z", "missing", "no entry of this name"},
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
        entries.push_back(Entry("\xC3\xA4", "a umlaut"));
        const std::string before = test::HandMadeArchive(entries);
        WriteFile(scratch / "x.kom", before);
        try {
            RenameKom(scratch / "x.kom", c.oldName, c.newName);
            ADD_FAILURE() << c.oldName << " -> " << c.newName << " was renamed";
        } catch (const Error& error) {
            EXPECT_EQ(error.path(), scratch / "x.kom");
            EXPECT_EQ(error.entry(), c.entry);
            EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.what();
        }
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
    WriteFile(scratch / "in" / "anything", "as c");
    const AddReport report = AddKom(scratch / "x.kom", {{scratch / "in" / "z-new", "z-new"},
                                                        {scratch / "in" / "a", "a"},
                                                        {scratch / "in" / "b", "b"},
                                                        {scratch / "in" / "0-new", "0-new"},
                                                        {scratch / "in" / "anything", "c.txt"}});
    EXPECT_TRUE(report.rewritten);
    EXPECT_EQ(report.outcomes, (std::vector<EditOutcome>{EditOutcome::Added, EditOutcome::Replaced,
                                                          EditOutcome::Kept, EditOutcome::Added,
                                                          EditOutcome::Replaced}));
    const std::string after = ReadFile(scratch / "x.kom");
    EXPECT_EQ(Contents(after), (std::vector<std::pair<std::string, std::string>>{
                                   {"a", "first a"}, {"b", "bee"}, {"a", "third a"}, {"c.txt", "as c"},
                                   {"z-new", "zed"}, {"0-new", "zero"}}));
    ExpectKeptAsTheyLie(before, after, {0, 1}, {0, 1});
    ExpectSound(scratch / "x.kom");

    // Adding what is already there writes nothing.
    const std::string now = ReadFile(scratch / "x.kom");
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
    struct Case {
        std::vector<AddedFile> files;
        fs::path blamed;
        const char* reason;
    };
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
    };
    for (const Case& c : cases) {
        try {
            AddKom(scratch / "x.kom", c.files);
            ADD_FAILURE() << c.files.back().name << " was added";
        } catch (const Error& error) {
            EXPECT_EQ(error.path(), c.blamed) << error.what();
            EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(ReadFile(scratch / "x.kom"), before);
        EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"file", "folder", "x.kom"}));
    }
}

// Add and rename warn of a name an unpack cannot write, and still store it.
TEST(EditKomTest, AddAndRenameWarnOfNamesTooLongForAFile)
{
    const std::string e_acute = "\xC3\xA9";
    std::string manyBytes;   // 200 units, 400 bytes: too long for Linux only
    for (int i = 0; i < 200; ++i)
        manyBytes += e_acute;
    struct Case {
        std::string name;
        std::vector<std::string> said;   // a part of each warning, in order
    };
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
            options.warn = [&](const Warning& warning) { warnings.push_back(warning.reason); };
            if (rename)
                RenameKom(scratch / "x.kom", "b", c.name, options);
            else
                AddKom(scratch / "x.kom", {{scratch / "file", c.name}}, options);
            ASSERT_EQ(warnings.size(), c.said.size()) << c.name.size() << (warnings.empty() ? "" : warnings[0]);
            for (std::size_t i = 0; i < c.said.size(); ++i)
                EXPECT_NE(warnings[i].find(c.said[i]), std::string::npos) << warnings[i];
            const ArchiveIndex index = IndexOf(ReadFile(scratch / "x.kom"));
            EXPECT_EQ(index.entries[rename ? 1 : 4].name, c.name);
        }
    }
}

// Stops the operation as soon as it starts.
class StopAtStart final : public ProgressObserver {
public:
    explicit StopAtStart(std::atomic<bool>& stop) : stop_(stop) {}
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
            edit({1, &stopper, &stop});
            ADD_FAILURE() << "the edit was not stopped";
        } catch (const Error& error) {
            EXPECT_EQ(error.reason(), "interrupted");
        }
        EXPECT_EQ(ReadFile(scratch / "x.kom"), before);
        EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"new", "x.kom"}));
    }
}

TEST(EditKomTest, AnyNumberOfThreadsWritesTheSameBytes)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "f");
    for (int i = 0; i < 12; ++i)
        WriteFile(scratch / "f" / ("n" + std::to_string(i)), test::SampleBytes(static_cast<std::size_t>(i) * 5000, i));
    PackKom(scratch.path(), "f");
    const std::string packed = ReadFile(scratch / "f.Kom");
    for (int i = 0; i < 4; ++i)
        WriteFile(scratch / ("add" + std::to_string(i)), test::SampleBytes(60000 + i, 100 + i));
    std::string first;
    for (const unsigned threads : {1u, 3u}) {
        WriteFile(scratch / "f.Kom", packed);
        AddKom(scratch / "f.Kom", {{scratch / "add0", "n3"}, {scratch / "add1", "x1"}, {scratch / "add2", "x2"},
                                   {scratch / "add3", "n9"}},
               {threads});
        std::string bytes = ReadFile(scratch / "f.Kom");
        bytes.replace(64, 4, 4, '\0');   // the table time
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first) << threads << " threads";
    }
    ExpectSound(scratch / "f.Kom");
}

} // namespace
} // namespace kom
