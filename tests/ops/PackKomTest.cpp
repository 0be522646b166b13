/*
 * Packs folders made for the purpose and checks what comes out, mostly through the archive's index
 * and by unpacking it again. Some tests compare whole archives byte for byte, after clearing the
 * four bytes of the header that hold the table's time. Others look at what surrounds the archive:
 * which name it gets, which files stay in the folder beside it, and what is left after a failure.
 * The last ones follow the entries and files that a pack does not store, from the warnings to the
 * counts it returns.
 */
#include "format/ArchiveHeader.h"
#include "format/ArchiveIndex.h"
#include "names/NamePattern.h"
#include "ops/PackKom.h"
#include "ops/UnpackKom.h"
#include "ops/VerifyKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"
#include "support/WindowsPathLimit.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::IndexOf;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

// Fixed values for tiny files, which pin down the stored form of the sizes and checksums: sizes
// are decimal text, checksums hexadecimal.
TEST(PackKomTest, ChecksumsAndSizesOfKnownStreams)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "one");
    WriteFile(scratch / "one" / "abc.txt", "abc");
    fs::create_directory(scratch / "two");
    WriteFile(scratch / "two" / "1-empty", "");
    WriteFile(scratch / "two" / "2-abc", "abc");

    EXPECT_EQ(PackKom(scratch.path(), "one").archive, scratch / "one.Kom");
    ArchiveIndex index = IndexOf(ReadFile(scratch / "one.Kom"));
    ASSERT_EQ(index.entries.size(), 1u);
    EXPECT_EQ(index.entries[0].record.size, "3");
    // Two bytes of zlib header, five of deflate data and four of Adler-32.
    EXPECT_EQ(index.entries[0].record.compressedSize, "11");
    EXPECT_EQ(index.entries[0].record.checkSum, "e5fb0ab1");
    EXPECT_EQ(index.entries[0].record.algorithm, "0");

    PackKom(scratch.path(), "two");
    index = IndexOf(ReadFile(scratch / "two.Kom"));
    ASSERT_EQ(index.entries.size(), 2u);
    EXPECT_EQ(index.header.entryCount, 2u);
    // An empty file still has a stream: two bytes of header, two of deflate data and four of
    // Adler-32.
    EXPECT_EQ(index.entries[0].record.compressedSize, "8");
    EXPECT_EQ(index.entries[0].record.checkSum, "a64ed455");
    // The same three bytes had e5fb0ab1 in the first archive, so an entry's checksum cannot be
    // worked out from its own contents alone.
    EXPECT_EQ(index.entries[1].record.checkSum, "c09a627a");
}

TEST(PackKomTest, EmptyFolderGivesHeaderAndEmptyTable)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "empty");
    PackKom(scratch.path(), "empty");
    const std::string bytes = ReadFile(scratch / "empty.Kom");
    const ArchiveIndex index = IndexOf(bytes);
    EXPECT_EQ(index.header.entryCount, 0u);
    EXPECT_TRUE(index.entries.empty());
    // With no streams to store, the table follows the 72 bytes of the header and is the last thing
    // in the file.
    EXPECT_EQ(bytes.substr(72), "<?xml version=\"1.0\"?><Files/>");
    EXPECT_EQ(bytes.size(), 72u + static_cast<std::size_t>(index.header.tableSize));
}

TEST(PackKomTest, MatchesTheReferenceArchiveButForTheTableTime)
{
    ScratchFolder scratch;
    fs::copy(test::TestData("expected/basic"), scratch / "basic");
    // The copies have times of their own, while the table records each file's time, so they are
    // set to the ones in the reference archive.
    for (const char* name : {"a.txt", "empty.bin", "lorem.txt"})
        test::SetLocalWriteTime(scratch / "basic" / name, 2012, 6, 25, 15, 6, 49);
    PackKom(scratch.path(), "basic");
    std::string ours = ReadFile(scratch / "basic.Kom");
    std::string reference = ReadFile(test::TestData("basic.kom"));
    // Stops at a difference in length, which would make the comparison of the contents pointless.
    ASSERT_EQ(ours.size(), reference.size());
    ours.replace(64, 4, 4, '\0');
    reference.replace(64, 4, 4, '\0');
    EXPECT_EQ(ours, reference);
}

TEST(PackKomTest, RoundTripOfManyAndLargeFiles)
{
    ScratchFolder scratch;
    const fs::path source = scratch / "data";
    fs::create_directory(source);
    for (int i = 0; i < 2000; ++i)
        WriteFile(source / ("small_" + std::to_string(i) + ".ini"), test::SampleBytes(static_cast<std::size_t>(i % 300), i));
    WriteFile(source / "empty.bin", "");
    WriteFile(source / "big.dds", test::SampleBytes(9 << 20, 1));   // streamed through a temporary file
    WriteFile(source / "mid.lua", test::SampleBytes(3 << 20, 2));   // kept in memory
    fs::create_directory(source / "sub");                            // not stored
    WriteFile(source / "sub" / "inner.txt", "x");

    PackKom(scratch.path(), "data", {3, nullptr});
    // Moves the source away, so that the unpacked folder can hold nothing but what came out of the
    // archive.
    fs::rename(source, scratch / "original");
    UnpackKom(scratch.path(), "data.Kom");

    std::vector<std::string> expected = test::FolderNames(scratch / "original");
    // The sub-folder went along with the rename but is not in the archive.
    expected.erase(std::find(expected.begin(), expected.end(), "sub"));
    // Comparing the lists first makes sure that the loop below covers all the unpacked files and
    // finds none missing.
    ASSERT_EQ(test::FolderNames(source), expected);
    for (const std::string& name : expected)
        ASSERT_EQ(ReadFile(source / name), ReadFile(scratch / "original" / name)) << name;
    // Nothing but the folders and the archive is left beside them.
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"data", "data.Kom", "original"}));
}

// Pack, verify and unpack through a folder path of more than 300
// characters, on Windows also where long paths are not switched on: the
// archive, its temporary files and the unpacked files all live there.
TEST(PackKomTest, RoundTripThroughAFolderPastThreeHundredCharacters)
{
    ScratchFolder scratch;
    fs::path deep = scratch.path();
    // Three levels of 102 characters each make more than 300, while a single name stays at 104
    // bytes in UTF-8 and so within the usual limit of 255.
    for (int i = 1; i <= 3; ++i)
        deep /= PathFromUtf8("层" + std::to_string(i) + std::string(100, 'p'));
    const std::vector<std::pair<std::string, std::string>> members = {
        {"a.ini", "small"},
        {"名字.lua", test::SampleBytes(100000, 3)},
        {"big.dds", test::SampleBytes(5 << 20, 4)}, // through a temporary file of its own
    };
#ifdef _WIN32
    // Set up before the first call that uses the long path, so that the count read at the end
    // covers everything from here on.
    const test::WindowsPathLimit limit;
#endif
    // From here on the long path goes through the project's own functions and the test helpers,
    // since plain std::filesystem calls may fail on such a path on Windows.
    CreateFolders(deep / "data");
    for (const auto& [name, bytes] : members)
        test::CreateLongPathFile(deep / "data" / PathFromUtf8(name), bytes);

    EXPECT_EQ(PackKom(deep, "data", {2, nullptr}).archive, deep / "data.Kom");
    EXPECT_EQ(PackKom(deep, "data", {2, nullptr}).archive, deep / "data.Kom"); // over the first archive
    const VerifyReport report = VerifyKom(deep / "data.Kom");
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.entries, members.size());

    // Frees the name "data", so the unpack has to create the folder and all its files at this
    // depth.
    RenameReplacing(deep / "data", deep / "original");
    EXPECT_EQ(UnpackKom(deep, "data.Kom", {2, nullptr}), deep / "data");
    std::vector<std::string> names;
    for (const FolderItem& item : ListFolder(deep / "data"))
        names.push_back(Utf8FromPath(item.path.filename()));
    // The order in which a folder is listed is not relied on. Sorted by bytes, the name in Chinese
    // characters comes after the ASCII ones.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.ini", "big.dds", "名字.lua"}));
    for (const auto& [name, bytes] : members)
        EXPECT_EQ(test::ReadLongPathFile(deep / "data" / PathFromUtf8(name)), bytes) << name;
    // Beside the archive: the two folders and the archive, no temporary file.
    names.clear();
    for (const FolderItem& item : ListFolder(deep))
        names.push_back(Utf8FromPath(item.path.filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data", "data.Kom", "original"}));
#ifdef _WIN32
    // Reaching the files is not enough: a single call made with the unprepared path would be
    // counted here.
    EXPECT_EQ(test::WindowsPathLimit::Refused(), 0u) << "calls with a long path in its plain form";
#endif
}

TEST(PackKomTest, AnyNumberOfThreadsWritesTheSameBytes)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "f");
    // Sizes grow from 0 to 1,560,000 bytes, so the members take unequal time and can finish in
    // another order than they are stored in.
    for (int i = 0; i < 40; ++i)
        WriteFile(scratch / "f" / ("n" + std::to_string(i)), test::SampleBytes(static_cast<std::size_t>(i) * 40000, i));
    WriteFile(scratch / "f" / "large", test::SampleBytes(6 << 20, 99));
    std::string first;
    for (unsigned threads : {1u, 2u, 5u}) {
        PackKom(scratch.path(), "f", {threads, nullptr});
        std::string bytes = ReadFile(scratch / "f.Kom");
        // Clears the table's time, which may differ from one run to the next.
        bytes.replace(64, 4, 4, '\0');
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first) << threads << " threads";
    }
}

TEST(PackKomTest, SmallMembersQueuedBehindALargeOneWriteTheSameBytesOnAnyThreadCount)
{
    // The large member comes first in table order; while it is compressed
    // the small ones behind it fill the window and wait in the spill file.
    ScratchFolder scratch;
    const fs::path source = scratch / "f";
    fs::create_directory(source);
    // The prefixes matter: "a_" puts this member before all the small ones and "z_" puts the other
    // large one after them.
    WriteFile(source / "a_large.bin", test::SampleBytes(16 << 20, 5));
    for (int i = 0; i < 300; ++i)
        WriteFile(source / ("s" + std::to_string(i)), test::SampleBytes(10000 + static_cast<std::size_t>(i), i));
    WriteFile(source / "z_large.bin", test::SampleBytes(5 << 20, 6));
    std::string first;
    for (unsigned threads : {1u, 2u, 4u}) {
        PackKom(scratch.path(), "f", {threads, nullptr});
        std::string bytes = ReadFile(scratch / "f.Kom");
        bytes.replace(64, 4, 4, '\0');
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first) << threads << " threads";
    }
    // Only the archive of the last round is unpacked, as the rounds have been shown to give the
    // same bytes.
    fs::rename(source, scratch / "original");
    UnpackKom(scratch.path(), "f.Kom", {2, nullptr});
    for (const std::string& name : test::FolderNames(scratch / "original"))
        ASSERT_EQ(ReadFile(source / name), ReadFile(scratch / "original" / name)) << name;
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"f", "f.Kom", "original"}));
}

TEST(PackKomTest, TimesAreLocalAndClampedToWhatTheFieldHolds)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "t");
    WriteFile(scratch / "t" / "a-old", "1");
    WriteFile(scratch / "t" / "b-dated", "2");
    // Before 1980, the first year the field can express, so the time is raised to the earliest
    // value.
    test::SetLocalWriteTime(scratch / "t" / "a-old", 1975, 3, 1, 12, 0, 0);
    test::SetLocalWriteTime(scratch / "t" / "b-dated", 2012, 6, 25, 15, 6, 49);
    PackKom(scratch.path(), "t");
    const ArchiveIndex index = IndexOf(ReadFile(scratch / "t.Kom"));
    ASSERT_EQ(index.entries.size(), 2u);
    // The text has no leading zeros, hence six digits and not eight.
    EXPECT_EQ(index.entries[0].record.fileTime, "210000"); // 0x00210000: 1980-01-01 00:00:00
    // The upper half, 0x40d9, is the date: 32 years after 1980, month 6, day 25. The lower half,
    // 0x78d8, is the time: hour 15, minute 6 and 24 steps of two seconds, so 49 seconds are stored
    // as 48.
    EXPECT_EQ(index.entries[1].record.fileTime, "40d978d8");
}

TEST(PackKomTest, UsersFilesBesideTheFolderSurviveAndNoTemporaryFileStays)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    WriteFile(scratch / "a1" / "x", "x");
    WriteFile(scratch / "body.tmp", "mine");
    WriteFile(scratch / "crc.xml", "also mine");
    // The two files beside the folder must survive both a first pack and one that replaces an
    // archive.
    PackKom(scratch.path(), "a1");
    PackKom(scratch.path(), "a1"); // again: replaces the archive
    EXPECT_EQ(ReadFile(scratch / "body.tmp"), "mine");
    EXPECT_EQ(ReadFile(scratch / "crc.xml"), "also mine");
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"a1", "a1.Kom", "body.tmp", "crc.xml"}));
}

#ifndef _WIN32
// Two names that differ only in letter case need a file system that tells them apart.
TEST(PackKomTest, TheArchiveTheFolderCameFromIsReplacedUnderItsOwnName)
{
    struct Case {
        std::vector<std::string> beside;   // files beside the folder "data"
        std::string archive;               // what the pack writes
    };
    // An archive that differs from the folder's name only in letter case keeps its own spelling,
    // provided it is the only one. An exact "data.Kom" wins over the others, and with two other
    // spellings the pack writes a new "data.Kom" beside them.
    const Case cases[] = {
        {{}, "data.Kom"},
        {{"data.kom"}, "data.kom"},
        {{"DATA.KOM"}, "DATA.KOM"},
        {{"data.Kom", "data.kom"}, "data.Kom"},
        {{"data.kom", "DATA.KOM"}, "data.Kom"},   // which one it came from is not known
        {{"data.kom.bak", "xdata.kom"}, "data.Kom"},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        fs::create_directory(scratch / "data");
        WriteFile(scratch / "data" / "x", "x");
        for (const std::string& name : c.beside)
            WriteFile(scratch / name, "an older archive");
        EXPECT_EQ(PackKom(scratch.path(), "data").archive, scratch / c.archive);
        std::vector<std::string> expected = c.beside;
        expected.push_back("data");
        // The archive is already in the list when it replaces one of the files, and must be added
        // only when it is new.
        if (std::find(expected.begin(), expected.end(), c.archive) == expected.end())
            expected.push_back(c.archive);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test::FolderNames(scratch.path()), expected) << c.archive;
        // One entry shows that the old text was really replaced by an archive of the folder.
        EXPECT_EQ(IndexOf(ReadFile(scratch / c.archive)).entries.size(), 1u) << c.archive;
        // Files of similar names that were not chosen must keep their contents.
        for (const std::string& name : c.beside)
            if (name != c.archive)
                EXPECT_EQ(ReadFile(scratch / name), "an older archive") << name;
    }
}
#endif

TEST(PackKomTest, LetterCaseIsComparedAsWindowsComparesIt)
{
    ScratchFolder scratch;
    // The names hold Cyrillic, accented Latin and Greek letters, so a comparison that folds only
    // ASCII letters would miss the match.
    const std::string folder = "\xD0\xB4\xC3\xA4\xCF\x84\xCE\xB1";         // дäτα
    const std::string archive = "\xD0\x94\xC3\x84\xCE\xA4\xCE\x91.KOM";   // ДÄΤΑ.KOM
    fs::create_directory(scratch / PathFromUtf8(folder));
    WriteFile(scratch / PathFromUtf8(folder) / "x", "x");
    WriteFile(scratch / PathFromUtf8(archive), "an older archive");
    EXPECT_EQ(ArchivePathFor(scratch.path(), PathFromUtf8(folder)), scratch / PathFromUtf8(archive));
    // A folder of that name is no archive to replace.
    fs::remove(scratch / PathFromUtf8(archive));
    fs::create_directory(scratch / PathFromUtf8(archive));
    // With no file to replace, the name is made from the folder's own spelling and ".Kom".
    EXPECT_EQ(ArchivePathFor(scratch.path(), PathFromUtf8(folder)), scratch / PathFromUtf8(folder + ".Kom"));
}

TEST(PackKomTest, PackToAnArchiveElsewhere)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "data");
    fs::create_directory(scratch / "out");
    WriteFile(scratch / "data" / "big", test::SampleBytes(5 << 20, 4));   // its stream waits in a temporary file
    WriteFile(scratch / "data" / "small", "small");
    WriteFile(scratch / "out" / "game.kom", "the previous archive");
    // The previous file is plain text and is replaced all the same: packing does not need a valid
    // archive in that place.
    EXPECT_EQ(PackKomTo(scratch / "data", scratch / "out" / "game.kom").archive, scratch / "out" / "game.kom");
    const ArchiveIndex index = IndexOf(ReadFile(scratch / "out" / "game.kom"));
    ASSERT_EQ(index.entries.size(), 2u);
    // The large member's temporary file must be gone from both places, the source's folder and the
    // archive's.
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"data", "out"}));
    EXPECT_EQ(test::FolderNames(scratch / "out"), (std::vector<std::string>{"game.kom"}));

    try {
        PackKomTo(scratch / "data", scratch / "missing" / "game.kom");
        ADD_FAILURE() << "packed into a folder that does not exist";
    } catch (const Error& error) {
        // The error names the archive that was asked for, so the user sees a path they know and
        // not that of a temporary file.
        EXPECT_EQ(error.path(), scratch / "missing" / "game.kom");
    }
    // The missing folder must not be created along the way.
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"data", "out"}));
}

#ifndef _WIN32
// Links, pipes and names with "\" or ":" are POSIX file-system matters.
TEST(PackKomTest, AFailedPackLeavesThePreviousArchiveAsItWas)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "a1");
    WriteFile(scratch / "a1" / "a", "first");
    PackKom(scratch.path(), "a1");
    const std::string previous = ReadFile(scratch / "a1.Kom");

    // With this new file a completed pack would differ from the previous archive, so equal bytes
    // below mean that the old one was kept.
    WriteFile(scratch / "a1" / "b", test::SampleBytes(5 << 20, 3));
    fs::create_symlink(scratch / "nowhere", scratch / "a1" / "c-dangling");
    try {
        PackKom(scratch.path(), "a1");
        ADD_FAILURE() << "a dangling link was packed";
    } catch (const Error& error) {
        // The path is that of the link inside the folder, not of the target it names.
        EXPECT_EQ(error.path(), scratch / "a1" / "c-dangling");
        EXPECT_NE(std::string(error.what()).find("points nowhere"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadFile(scratch / "a1.Kom"), previous);
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"a1", "a1.Kom"}));
}

TEST(PackKomTest, OnlyRegularFilesAreStoredAndLinksAreFollowed)
{
    ScratchFolder scratch;
    const fs::path source = scratch / "s";
    fs::create_directory(source);
    WriteFile(scratch / "target.txt", "through a link");
    fs::create_symlink(scratch / "target.txt", source / "link.txt");
    fs::create_directory(source / "folder");
    fs::create_directory_symlink(source / "folder", source / "folder-link");
    ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0); // opening it would hang
    WriteFile(source / ".hidden", "h");
    PackKom(scratch.path(), "s");
    const std::string bytes = ReadFile(scratch / "s.Kom");
    const ArchiveIndex index = IndexOf(bytes);
    // Only the hidden file and the link to a file count. The folder, the link to it and the pipe
    // are left out without an error.
    ASSERT_EQ(index.entries.size(), 2u);
    EXPECT_EQ(index.entries[0].name, ".hidden");
    EXPECT_EQ(index.entries[1].name, "link.txt");
    // The length of the text in target.txt, so it is the target's contents that are stored and not
    // the link.
    EXPECT_EQ(index.entries[1].record.size, "14");
}

TEST(PackKomTest, WarnsOfWhatIsLeftOutAndWhatWindowsCannotHold)
{
    ScratchFolder scratch;
    const fs::path source = scratch / "w";
    fs::create_directory(source);
    // Legal names here, but for several reasons not on Windows: a reserved name, a forbidden
    // character, a trailing dot, and three spellings of one name.
    for (const char* name : {"plain.txt", "nul.txt", "a?b", "dot.", "Readme.TXT", "README.txt", "readme.txt"})
        WriteFile(source / name, name);
    fs::create_directory(source / "sub");
    ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
    std::vector<std::pair<fs::path, std::string>> warnings;
    OperationOptions options;
    options.warn = [&](const Warning& warning) { warnings.emplace_back(warning.path, warning.reason); };

    PackKom(scratch.path(), "w", options);

    // Left-out items first, then stored names, each in storing order.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"pipe", "not a regular file"},
        {"sub", "sub-folder not stored"},
        {"a?b", "Windows does not allow the character ?"},
        {"dot.", "Windows drops a trailing dot"},
        {"nul.txt", "Windows reserves the name nul"},
        {"Readme.TXT", "Windows takes this name and \"README.txt\" for the same file"},
        {"readme.txt", "Windows takes this name and \"README.txt\" for the same file"},
    };
    // Must stop the test on a mismatch, because the loop indexes both lists by the same number.
    ASSERT_EQ(warnings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(warnings[i].first, source / expected[i].first);
        // Only a part of the reason is compared, so the wording around it may change.
        EXPECT_NE(warnings[i].second.find(expected[i].second), std::string::npos) << warnings[i].second;
    }
    // Every file is still stored.
    EXPECT_EQ(IndexOf(ReadFile(scratch / "w.Kom")).entries.size(), 7u);
}

TEST(PackKomTest, NamesTheArchiveCannotHoldFailThePack)
{
    ScratchFolder scratch;
    // Delimiters, bytes that are not UTF-8, and characters that XML 1.0
    // cannot hold: a table with them could not be read back.
    const char* const names[] = {"back\\slash", "co:lon", "bad\xFF" "utf8", "ctl\x01", "esc\x1B",
                                 "nonchar\xEF\xBF\xBE", "nonchar\xEF\xBF\xBF"};
    for (const char* name : names) {
        // Starts each round with a fresh folder, so that only one bad name is present and the
        // error must be about that one.
        fs::remove_all(scratch / "n");
        fs::create_directory(scratch / "n");
        WriteFile(scratch / "n" / "good.txt", "x");
        WriteFile(scratch / "n" / name, "x");
        try {
            PackKom(scratch.path(), "n");
            ADD_FAILURE() << "packed " << name;
        } catch (const Error& error) {
            EXPECT_EQ(error.path(), scratch / "n" / name);
            EXPECT_NE(error.reason().find("cannot pack"), std::string::npos) << error.reason();
        }
        // One bad name fails the whole pack: no archive with just good.txt may appear.
        EXPECT_FALSE(fs::exists(scratch / "n.Kom")) << name;
    }
}
#endif

// Packing keeps only the folder's files: what it leaves out of the archive
// it replaces is named before (EntriesLeftOut, in table order) and counted
// after.
TEST(PackKomTest, EntriesOfTheReplacedArchiveWithNoFileInTheFolderAreCountedAsLeftOut)
{
    // Each case describes an archive and the folder that is to replace it, and lists the entries
    // that would be lost.
    struct Case {
        const char* what;
        std::vector<std::string> entries;   // of the archive replaced; empty: no archive
        std::vector<std::string> files;     // of the folder, each with other bytes than its entry
        std::vector<std::string> leftOut;
        bool cutOff = false;                // the archive replaced lost its last bytes
    };
    const std::vector<Case> cases = {
        {"no archive yet", {}, {"a"}, {}},
        {"every entry has its file, with other bytes", {"a", "b"}, {"a", "b", "new"}, {}},
        {"an unpack that stopped part way", {"d", "b", "c", "a"}, {"b"}, {"d", "c", "a"}},
        {"one entry", {"a", "b"}, {"a"}, {"b"}},
        // Names compared as the folder compares them.
        {"another letter case", {"README", "x"}, {"readme", "x"},
         kNamesIgnoreCase ? std::vector<std::string>{} : std::vector<std::string>{"README"}},
        // Of entries that are one file, only the last has it.
        {"the same name twice", {"a", "a", "b"}, {"a", "b"}, {"a"}},
        // Every entry of a cut-off archive counts, the lost one too: the
        // pack drops them all the same.
        {"a cut-off archive", {"a", "b", "c"}, {"a"}, {"b", "c"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        fs::create_directory(scratch / "data");
        for (const std::string& name : c.files)
            WriteFile(scratch / "data" / name, "the folder's " + name);
        // The entries keep the order of the case, since the expected list is in table order: "d",
        // "c", "a" and not sorted by name.
        std::vector<test::ArchiveEntry> entries;
        for (const std::string& name : c.entries)
            entries.push_back({name, test::ZlibStream("the archive's " + name), "", "14"});
        if (!c.entries.empty()) {
            const std::string whole = test::HandMadeArchive(entries);
            // Cutting four bytes off the end harms only the last stream. The header and the table
            // before it are whole, so the lost entry is still listed.
            WriteFile(scratch / "data.Kom", c.cutOff ? whole.substr(0, whole.size() - 4) : whole);
        }

        // Has to be asked before the pack, which replaces the archive the answer comes from.
        EXPECT_EQ(EntriesLeftOut(scratch / "data", scratch / "data.Kom"), c.leftOut);
        const std::vector<std::string> before =
            c.entries.empty() ? std::vector<std::string>{"data"} : std::vector<std::string>{"data", "data.Kom"};
        EXPECT_EQ(test::FolderNames(scratch.path()), before) << "counting writes nothing";
        const PackResult packed = PackKom(scratch.path(), "data");
        // The count after the pack must agree with the list given before it.
        EXPECT_EQ(packed.entriesLeftOut, c.leftOut.size());
        // The archive holds exactly the folder's files.
        EXPECT_EQ(IndexOf(ReadFile(scratch / "data.Kom")).entries.size(), c.files.size());
    }
}

TEST(PackKomTest, WhatIsNoArchiveLeavesNothingOut)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "data");
    WriteFile(scratch / "data" / "a", "a");
    // One file is no archive from its first byte on, the other breaks off where its table should
    // begin.
    for (const std::string& bytes : {std::string("not an archive"),
                                     // A header that counts entries, and no table.
                                     test::HandMadeArchive({{"a", test::ZlibStream("a")}}).substr(0, header::kSize)}) {
        // Written anew in each round, because the pack of the round before has left a real archive
        // here.
        WriteFile(scratch / "data.Kom", bytes);
        // A file that cannot be read as an archive gives an empty list rather than an error, so it
        // does not stand in the way of the pack.
        EXPECT_TRUE(EntriesLeftOut(scratch / "data", scratch / "data.Kom").empty());
        EXPECT_EQ(PackKom(scratch.path(), "data").entriesLeftOut, 0u);
    }
}

// Packs the same folder three times while it grows: without sub-folders, with an empty one, and
// with files at several depths. An empty sub-folder adds nothing to the count.
TEST(PackKomTest, SaysHowManyFilesItsSubFoldersHeld)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "data");
    WriteFile(scratch / "data" / "a", "a");
    EXPECT_EQ(PackKom(scratch.path(), "data").filesInSubFolders, 0u);
    fs::create_directories(scratch / "data" / "empty");
    EXPECT_EQ(PackKom(scratch.path(), "data").filesInSubFolders, 0u);
    fs::create_directories(scratch / "data" / "sub" / "deeper" / "still");
    for (const char* name : {"sub/1", "sub/2", "sub/deeper/3", "sub/deeper/still/4", "empty/5"})
        WriteFile(scratch / "data" / name, name);
    // Two sub-folders: their files added up, at any depth; a link back up
    // (where the system makes one) is not followed.
    std::error_code noLinks;
    // The error code keeps a system that refuses links from failing the test. Where the link is
    // made it leads back to "data", so following it would count files again or go round without
    // end.
    fs::create_directory_symlink("..", scratch / "data" / "sub" / "up", noLinks);
    // Four files under "sub" at three depths and one under "empty". The file "a" is stored and so
    // does not belong to this count.
    EXPECT_EQ(PackKom(scratch.path(), "data").filesInSubFolders, 5u);
    EXPECT_EQ(IndexOf(ReadFile(scratch / "data.Kom")).entries.size(), 1u);
}

} // namespace
} // namespace kom
