#include "format/ArchiveHeader.h"
#include "format/ArchiveIndex.h"
#include "format/DosTime.h"
#include "format/EntryCodec.h"
#include "format/NumberText.h"
#include "ops/PackKom.h"
#include "ops/UnpackKom.h"
#include "ops/FolderMembers.h"
#include "ops/UpdateKom.h"
#include "ops/VerifyKom.h"
#include "platform/Error.h"
#include "platform/Utf8Path.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::IndexOf;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;
using Action = UpdateReport::Action;

using test::Decoded;
using test::StreamOf;

// An entry written by hand, texts as given; its CheckSum is one that
// update must mend.
test::ArchiveEntry HandEntry(std::string name, std::string stream, std::string size,
                             std::string fileTime = "40d978d8")
{
    test::ArchiveEntry entry;
    entry.name = std::move(name);
    entry.stream = std::move(stream);
    entry.size = std::move(size);
    entry.checkSum = "0000";
    entry.fileTime = std::move(fileTime);
    return entry;
}

std::vector<std::pair<Action, std::string>> Items(const UpdateReport& report)
{
    std::vector<std::pair<Action, std::string>> items;
    for (const UpdateReport::Item& item : report.items)
        items.emplace_back(item.action, item.name);
    return items;
}

void ExpectSound(const fs::path& archive)
{
    const VerifyReport verified = VerifyKom(archive);
    for (const Problem& problem : verified.problems)
        ADD_FAILURE() << archive << ": " << problem.entry << ": " << problem.what;
}

std::string WithoutTableTime(std::string bytes)
{
    return bytes.replace(header::kTableTimeOffset, 4, 4, '\0');
}

TEST(UpdateKomTest, TheModdersLoopOnAnArchiveFromAnotherWriter)
{
    ScratchFolder scratch;
    fs::copy_file(test::TestData("basic.kom"), scratch / "basic.kom");
    const std::string before = ReadFile(scratch / "basic.kom");
    const fs::path folder = UnpackKom(scratch.path(), "basic.kom");

    // a.txt: same size, new bytes; empty.bin: untouched; lorem.txt: gone;
    // two new files; a sub-folder, which is not stored. Every time is new.
    WriteFile(folder / "a.txt", "xyz");
    fs::remove(folder / "lorem.txt");
    WriteFile(folder / "zz-new", "last");
    WriteFile(folder / "00-new", test::SampleBytes(70000, 5));
    fs::create_directory(folder / "sub");
    for (const char* name : {"a.txt", "empty.bin", "zz-new", "00-new"})
        test::SetLocalWriteTime(folder / name, 2030, 1, 2, 3, 4, 6);
    const std::string newTime = HexText(DosDateTime({2030, 1, 2, 3, 4, 6}));

    const UpdateReport report = UpdateKom(scratch / "basic.kom", folder, {}, {.dropMissing = true});

    EXPECT_TRUE(report.rewritten);
    const std::vector<std::pair<Action, std::string>> expected = {
        {Action::Replaced, "a.txt"}, {Action::Kept, "empty.bin"}, {Action::Dropped, "lorem.txt"},
        {Action::Added, "00-new"},   {Action::Added, "zz-new"}};
    EXPECT_EQ(Items(report), expected);

    const std::string after = ReadFile(scratch / "basic.kom");
    const ArchiveIndex old = IndexOf(before);
    const ArchiveIndex index = IndexOf(after);
    ASSERT_EQ(index.entries.size(), 4u);
    EXPECT_EQ(index.header.entryCount, 4u);
    // The changed entry keeps its place and takes the file's time.
    EXPECT_EQ(index.entries[0].name, "a.txt");
    EXPECT_EQ(Decoded(after, index.entries[0]), "xyz");
    EXPECT_EQ(index.entries[0].record.fileTime, newTime);
    // The kept entry keeps its bytes and texts, whatever the file's time says.
    EXPECT_EQ(index.entries[1].name, "empty.bin");
    EXPECT_EQ(StreamOf(after, index.entries[1]), StreamOf(before, old.entries[1]));
    EXPECT_EQ(*index.entries[1].record.size, *old.entries[1].record.size);
    EXPECT_EQ(*index.entries[1].record.compressedSize, *old.entries[1].record.compressedSize);
    EXPECT_EQ(index.entries[1].record.fileTime, "40d978d8");
    // New files follow, in storing order.
    EXPECT_EQ(index.entries[2].name, "00-new");
    EXPECT_EQ(index.entries[3].name, "zz-new");
    EXPECT_EQ(Decoded(after, index.entries[3]), "last");
    EXPECT_EQ(index.entries[3].record.fileTime, newTime);
    // The checksum runs on through the kept entry after the changed one.
    ExpectSound(scratch / "basic.kom");
    EXPECT_NE(*index.entries[1].record.checkSum, *old.entries[1].record.checkSum);

    // The archive now unpacks to the folder, and packing the folder gives
    // the same entries, streams and sizes.
    fs::rename(folder, scratch / "edited");
    UnpackKom(scratch.path(), "basic.kom");
    EXPECT_EQ(test::FolderNames(folder), (std::vector<std::string>{"00-new", "a.txt", "empty.bin", "zz-new"}));
    for (const std::string& name : test::FolderNames(folder))
        EXPECT_EQ(ReadFile(folder / name), ReadFile(scratch / "edited" / name)) << name;
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"basic", "basic.kom", "edited"}));
}

TEST(UpdateKomTest, NothingChangedLeavesTheArchiveUntouched)
{
#ifdef _WIN32
    // names.kom holds a name that Windows cannot hold: it does not unpack there.
    for (const char* name : {"basic", "empty"}) {
#else
    for (const char* name : {"basic", "names", "empty"}) {
#endif
        ScratchFolder scratch;
        const fs::path archive = scratch / (std::string(name) + ".kom");
        fs::copy_file(test::TestData(std::string(name) + ".kom"), archive);
        const fs::path folder = UnpackKom(scratch.path(), archive.filename());
        for (const std::string& file : test::FolderNames(folder))
            test::SetLocalWriteTime(folder / file, 2031, 5, 6, 7, 8, 10);
        const fs::file_time_type written = fs::last_write_time(archive);

        const UpdateReport report = UpdateKom(archive, folder);

        EXPECT_FALSE(report.rewritten) << name;
        for (const UpdateReport::Item& item : report.items)
            EXPECT_EQ(item.action, Action::Kept) << name << ": " << item.name;
        EXPECT_EQ(report.items.size(), test::FolderNames(folder).size()) << name;
        EXPECT_EQ(ReadFile(archive), ReadFile(test::TestData(std::string(name) + ".kom"))) << name;
        EXPECT_EQ(fs::last_write_time(archive), written) << name;
        EXPECT_EQ(test::FolderNames(scratch.path()).size(), 2u) << name;
    }
}

TEST(UpdateKomTest, TheSizeDecidesFirstThenTheDecodedBytes)
{
    std::string damaged = test::ZlibStream("abc");
    damaged[4] = static_cast<char>(damaged[4] ^ 0xFF);
    struct Case {
        test::ArchiveEntry entry;
        std::string file;
        Action action;
    };
    // Texts a kept entry keeps as they are: a sign, upper-case digits.
    const Case cases[] = {
        {HandEntry("kept", test::ZlibStream("abc"), "+3", "40D978D8"), "abc", Action::Kept},
        {HandEntry("size-text-lies", test::ZlibStream("abc"), "5"), "abc", Action::Replaced},
        {HandEntry("no-size", test::ZlibStream("abc"), "x"), "abc", Action::Replaced},
        {HandEntry("other-bytes", test::ZlibStream("abc"), "3"), "abd", Action::Replaced},
        {HandEntry("damaged", damaged, "3"), "abc", Action::Replaced},
        {HandEntry("shorter", test::ZlibStream("abcd"), "4"), "abc", Action::Replaced},
    };
    ScratchFolder scratch;
    std::vector<test::ArchiveEntry> entries;
    fs::create_directory(scratch / "f");
    for (const Case& c : cases) {
        entries.push_back(c.entry);
        WriteFile(scratch / "f" / c.entry.name, c.file);
    }
    WriteFile(scratch / "f.kom", test::HandMadeArchive(entries));

    const UpdateReport report = UpdateKom(scratch / "f.kom", scratch / "f");

    ASSERT_EQ(report.items.size(), std::size(cases));
    const std::string after = ReadFile(scratch / "f.kom");
    const ArchiveIndex index = IndexOf(after);
    ASSERT_EQ(index.entries.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(report.items[i].action, c.action) << c.entry.name;
        EXPECT_EQ(index.entries[i].name, c.entry.name);
        EXPECT_EQ(Decoded(after, index.entries[i]), c.file) << c.entry.name;
        if (c.action == Action::Kept) {
            EXPECT_EQ(StreamOf(after, index.entries[i]), c.entry.stream);
            EXPECT_EQ(index.entries[i].record.size, c.entry.size);
            EXPECT_EQ(index.entries[i].record.fileTime, c.entry.fileTime);
        } else {
            EXPECT_EQ(index.entries[i].record.size, std::to_string(c.file.size())) << c.entry.name;
        }
    }
    ExpectSound(scratch / "f.kom");
}

TEST(UpdateKomTest, OfEntriesSharingANameTheLastIsTheFile)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "d");
    WriteFile(scratch / "d" / "a", "two");
    WriteFile(scratch / "d" / "b", "b");
    WriteFile(scratch / "d.kom", test::HandMadeArchive({HandEntry("a", test::ZlibStream("one"), "3"),
                                                        HandEntry("b", test::ZlibStream("b"), "1"),
                                                        HandEntry("a", test::ZlibStream("two"), "3")}));
    const UpdateReport report = UpdateKom(scratch / "d.kom", scratch / "d", {}, {.dropMissing = true});
    const std::vector<std::pair<Action, std::string>> expected = {
        {Action::Dropped, "a"}, {Action::Kept, "b"}, {Action::Kept, "a"}};
    EXPECT_EQ(Items(report), expected);
    const std::string after = ReadFile(scratch / "d.kom");
    const ArchiveIndex index = IndexOf(after);
    ASSERT_EQ(index.entries.size(), 2u);
    EXPECT_EQ(index.entries[0].name, "b");
    EXPECT_EQ(Decoded(after, index.entries[1]), "two");
    ExpectSound(scratch / "d.kom");
}

TEST(UpdateKomTest, WrongChecksumsOrStrayBytesAreMendedThoughNoFileChanged)
{
    const std::string right = ReadFile(test::TestData("basic.kom"));
    std::string wrongCheckSum = right;
    wrongCheckSum.replace(wrongCheckSum.find("e5fb0ab1"), 8, "e5fb0ab2");
    std::string wrongCount = right;
    wrongCount[header::kEntryCountOffset] = 7;
    for (const std::string& archive : {wrongCheckSum, wrongCount, right + "stray"}) {
        ScratchFolder scratch;
        WriteFile(scratch / "basic.kom", archive);
        const fs::path folder = UnpackKom(scratch.path(), "basic.kom");
        const UpdateReport report = UpdateKom(scratch / "basic.kom", folder);
        EXPECT_TRUE(report.rewritten);
        for (const UpdateReport::Item& item : report.items)
            EXPECT_EQ(item.action, Action::Kept) << item.name;
        EXPECT_EQ(WithoutTableTime(ReadFile(scratch / "basic.kom")), WithoutTableTime(right));
    }
}

TEST(UpdateKomTest, AnyNumberOfThreadsWritesTheSameBytes)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "f";
    fs::create_directory(folder);
    for (int i = 0; i < 30; ++i)
        WriteFile(folder / ("n" + std::to_string(i)), test::SampleBytes(static_cast<std::size_t>(i) * 3000, i));
    WriteFile(folder / "large", test::SampleBytes(9 << 20, 99));   // past the sizes decoded in one piece
    PackKom(scratch.path(), "f");
    const std::string packed = ReadFile(scratch / "f.Kom");
    // Changed in place at the start, the middle and the end; one new, one gone.
    WriteFile(folder / "n0", "now something");
    WriteFile(folder / "n15", test::SampleBytes(15 * 3000, 1234));
    std::string large = ReadFile(folder / "large");
    large[large.size() - 1] = static_cast<char>(large.back() ^ 1);
    WriteFile(folder / "large", large);
    WriteFile(folder / "new", "new");
    fs::remove(folder / "n7");

    std::string first;
    for (const unsigned threads : {1u, 2u, 5u}) {
        WriteFile(scratch / "f.Kom", packed);
        const UpdateReport report = UpdateKom(scratch / "f.Kom", folder, {threads, nullptr}, {.dropMissing = true});
        std::size_t kept = 0;
        for (const UpdateReport::Item& item : report.items)
            kept += item.action == Action::Kept ? 1 : 0;
        EXPECT_EQ(kept, 27u); // 31 files: 3 changed, 1 gone
        ExpectSound(scratch / "f.Kom");
        const std::string bytes = WithoutTableTime(ReadFile(scratch / "f.Kom"));
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first) << threads << " threads";
    }
    // The same entries as a fresh pack of the folder, but for their order.
    PackKom(scratch.path(), "f");
    const std::string fresh = ReadFile(scratch / "f.Kom");
    const ArchiveIndex updatedIndex = IndexOf(first);
    const ArchiveIndex freshIndex = IndexOf(fresh);
    ASSERT_EQ(updatedIndex.entries.size(), freshIndex.entries.size());
    for (const IndexedEntry& entry : freshIndex.entries) {
        const auto same = std::find_if(updatedIndex.entries.begin(), updatedIndex.entries.end(),
                                       [&](const IndexedEntry& e) { return e.name == entry.name; });
        ASSERT_NE(same, updatedIndex.entries.end()) << entry.name;
        EXPECT_EQ(StreamOf(first, *same), StreamOf(fresh, entry)) << entry.name;
    }
}

// Stops the operation once the given number of entries are done.
class StopAfter final : public ProgressObserver {
public:
    StopAfter(std::size_t entries, std::atomic<bool>& stop) : entries_(entries), stop_(stop) {}
    void Started(std::size_t, std::uint64_t) override {}
    void Advanced(std::size_t done, std::uint64_t) override
    {
        if (done >= entries_)
            stop_ = true;
    }

private:
    std::size_t entries_;
    std::atomic<bool>& stop_;
};

TEST(UpdateKomTest, AFailedUpdateLeavesTheArchiveAsItWas)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "f";
    fs::create_directory(folder);
    for (int i = 0; i < 6; ++i)
        WriteFile(folder / ("n" + std::to_string(i)), test::SampleBytes(100000, i));
    PackKom(scratch.path(), "f");
    const std::string before = ReadFile(scratch / "f.Kom");
    for (int i = 0; i < 6; ++i)
        WriteFile(folder / ("n" + std::to_string(i)), test::SampleBytes(100000, i + 10));

    std::atomic<bool> stop{false};
    StopAfter stopper(3, stop);
    try {
        UpdateKom(scratch / "f.Kom", folder, {1, &stopper, &stop});
        ADD_FAILURE() << "the update was not stopped";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), scratch / "f.Kom");
        EXPECT_EQ(error.reason(), "interrupted");
    }
    EXPECT_EQ(ReadFile(scratch / "f.Kom"), before);
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"f", "f.Kom"}));

    // An archive that cannot be read is named, and nothing is written.
    WriteFile(scratch / "bad.kom", "short");
    try {
        UpdateKom(scratch / "bad.kom", folder);
        ADD_FAILURE() << "a broken archive was updated";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), scratch / "bad.kom");
    }
    EXPECT_EQ(ReadFile(scratch / "bad.kom"), "short");
}

// An archive of four entries: two sound, one damaged, one whose CheckSum
// link is wrong; each as a packer of another kind might leave it.
std::vector<test::ArchiveEntry> EntriesOfAMod()
{
    std::string damaged = test::ZlibStream("damaged data");
    damaged[5] = static_cast<char>(damaged[5] ^ 0xFF);
    std::vector<test::ArchiveEntry> entries = {
        HandEntry("item_0001.xml", test::ZlibStream("<a/>"), "4"),
        HandEntry("item_0002.xml", test::ZlibStream("<b/>"), "4"),
        HandEntry("broken.dds", damaged, "12"),
        HandEntry("item_0003.xml", test::ZlibStream("<c/>"), "4"),
    };
    for (test::ArchiveEntry& entry : entries)
        entry.checkSum.clear();   // the right chain...
    return entries;
}

TEST(UpdateKomTest, EntriesWithoutAFileInTheFolderAreKeptAsTheyLie)
{
    // extract one file, edit it, update from that folder: the rest stays.
    for (const bool dropMissing : {false, true}) {
        ScratchFolder scratch;
        std::string before = test::HandMadeArchive(EntriesOfAMod());
        // ...but for the last link, which is wrong.
        const std::size_t at = before.rfind("CheckSum=\"") + 10;
        before[at] = before[at] == '0' ? '1' : '0';
        WriteFile(scratch / "DATA.KOM", before);
        fs::create_directory(scratch / "work");
        WriteFile(scratch / "work" / "item_0002.xml", "<edited/>");

        const UpdateReport report =
            UpdateKom(scratch / "DATA.KOM", scratch / "work", {}, {.dropMissing = dropMissing});

        const Action none = dropMissing ? Action::Dropped : Action::NoFile;
        const std::vector<std::pair<Action, std::string>> expected = {
            {none, "item_0001.xml"}, {Action::Replaced, "item_0002.xml"}, {none, "broken.dds"},
            {none, "item_0003.xml"}};
        EXPECT_EQ(Items(report), expected) << dropMissing;
        EXPECT_TRUE(report.rewritten);
        const std::string after = ReadFile(scratch / "DATA.KOM");
        const ArchiveIndex old = IndexOf(before);
        const ArchiveIndex index = IndexOf(after);
        if (dropMissing) {
            ASSERT_EQ(index.entries.size(), 1u);
            EXPECT_EQ(Decoded(after, index.entries[0]), "<edited/>");
            ExpectSound(scratch / "DATA.KOM");
            continue;
        }
        ASSERT_EQ(index.entries.size(), 4u);
        EXPECT_EQ(Decoded(after, index.entries[1]), "<edited/>");
        for (const std::size_t i : {0u, 2u, 3u}) {
            // Stream, texts and place as they were, damaged data too.
            EXPECT_EQ(index.entries[i].name, old.entries[i].name);
            EXPECT_EQ(StreamOf(after, index.entries[i]), StreamOf(before, old.entries[i])) << i;
            EXPECT_EQ(index.entries[i].record.size.value_or("-"), old.entries[i].record.size.value_or("-")) << i;
            EXPECT_EQ(index.entries[i].record.fileTime.value_or("-"), old.entries[i].record.fileTime.value_or("-")) << i;
        }
        // Each entry keeps its own link of the chain: verify finds what it
        // found before, the damaged entry and the wrong last link, and no more.
        const VerifyReport verified = VerifyKom(scratch / "DATA.KOM");
        std::vector<std::string> blamed;
        for (const Problem& problem : verified.problems)
            blamed.push_back(problem.entry);
        EXPECT_EQ(blamed, (std::vector<std::string>{"broken.dds", "item_0003.xml"}));
    }
}

// A folder with a file for not one entry (empty, or a downloads folder) is
// not the archive's: refused, also when asked to drop, and also previewed.
TEST(UpdateKomTest, AFolderWithAFileForNoEntryIsRefused)
{
    ScratchFolder scratch;
    fs::copy_file(test::TestData("basic.kom"), scratch / "basic.kom");
    fs::create_directory(scratch / "mistyped");
    fs::create_directory(scratch / "downloads");
    WriteFile(scratch / "downloads" / "readme.txt", "read me");
    for (const char* folder : {"mistyped", "downloads"})
        for (const bool drop : {false, true})
            for (const bool preview : {false, true}) {
                try {
                    if (preview)
                        PreviewUpdate(scratch / "basic.kom", scratch / folder, {}, {.dropMissing = drop});
                    else
                        UpdateKom(scratch / "basic.kom", scratch / folder, {}, {.dropMissing = drop});
                    ADD_FAILURE() << folder << " accepted";
                } catch (const Error& error) {
                    EXPECT_EQ(error.path(), scratch / folder);
                    EXPECT_EQ(error.reason(), "none of its files is an entry of basic.kom; is it the right folder? "
                                              "(kom add adds files)");
                }
            }
    EXPECT_EQ(ReadFile(scratch / "basic.kom"), ReadFile(test::TestData("basic.kom")));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 3);
}

TEST(UpdateKomTest, WhereTheFolderMergesLetterCaseEntriesEqualButForCaseAreOneFile)
{
    // Windows' rule: Unicode's upper-casing, not ASCII's.
    const std::vector<test::ArchiveEntry> entries = {
        {"\xC3\x84.txt", test::ZlibStream("first-AUML"), "", "10"},   // Ä.txt
        {"b", test::ZlibStream("b"), "", "1"},
        {"\xC3\xA4.txt", test::ZlibStream("second-auml"), "", "11"},  // ä.txt
    };
    for (const bool merges : {true, false}) {
        ScratchFolder scratch;
        WriteFile(scratch / "m.kom", test::HandMadeArchive(entries));
        fs::create_directory(scratch / "m");
        // What an unpack into such a folder leaves: the last entry's bytes,
        // under either spelling.
        WriteFile(scratch / "m" / PathFromUtf8("\xC3\x84.txt"), "second-auml");
        WriteFile(scratch / "m" / "b", "b");
        const UpdateReport report =
            PreviewUpdate(scratch / "m.kom", scratch / "m", {}, {.namesMergeByCase = merges});
        const std::vector<std::pair<Action, std::string>> expected =
            merges ? std::vector<std::pair<Action, std::string>>{{Action::NoFile, "\xC3\x84.txt"},
                                                                 {Action::Kept, "b"},
                                                                 {Action::Kept, "\xC3\xA4.txt"}}
                   : std::vector<std::pair<Action, std::string>>{{Action::Replaced, "\xC3\x84.txt"},
                                                                 {Action::Kept, "b"},
                                                                 {Action::NoFile, "\xC3\xA4.txt"}};
        EXPECT_EQ(Items(report), expected) << merges;
        EXPECT_EQ(report.rewritten, !merges);
        // And the update itself never drops the entry that has no file.
        const UpdateReport updated = UpdateKom(scratch / "m.kom", scratch / "m", {}, {.namesMergeByCase = merges});
        EXPECT_EQ(Items(updated), expected) << merges;
        EXPECT_EQ(IndexOf(ReadFile(scratch / "m.kom")).entries.size(), 3u);
        EXPECT_EQ(ReadFile(scratch / "m.kom") == test::HandMadeArchive(entries), merges) << merges;
    }
}

#ifndef _WIN32
TEST(UpdateKomTest, TwoNamesOfOneFileInAFolderThatKeepsCaseApartAreTwoUnchangedEntries)
{
    // A hard link and a symbolic link whose names differ from their file's
    // only in letter case: the folder keeps names apart, so each name is a
    // file of its own, and a folder packed a moment ago has nothing to update.
    ScratchFolder scratch;
    fs::create_directory(scratch / "d");
    WriteFile(scratch / "d" / "\xC3\xA4.txt", "hi");
    fs::create_hard_link(scratch / "d" / "\xC3\xA4.txt", scratch / "d" / "\xC3\x84.TXT");
    WriteFile(scratch / "d" / "b", "bee");
    fs::create_symlink("b", scratch / "d" / "B");
    PackKomTo(scratch / "d", scratch / "d.kom");
    const std::string packed = ReadFile(scratch / "d.kom");
    for (const bool dropMissing : {false, true}) {
        const UpdateReport preview = PreviewUpdate(scratch / "d.kom", scratch / "d", {}, {dropMissing});
        EXPECT_FALSE(preview.rewritten) << dropMissing;
        for (const UpdateReport::Item& item : preview.items)
            EXPECT_EQ(item.action, Action::Kept) << item.name;
        for (int run = 0; run < 2; ++run) {
            const UpdateReport report = UpdateKom(scratch / "d.kom", scratch / "d", {}, {dropMissing});
            EXPECT_FALSE(report.rewritten) << dropMissing << run;
            EXPECT_EQ(Items(report), Items(preview)) << dropMissing << run;
        }
    }
    EXPECT_EQ(ReadFile(scratch / "d.kom"), packed);
    EXPECT_EQ(IndexOf(packed).entries.size(), 4u);
}
#endif

} // namespace
} // namespace kom
