/*
 * Unpacks small archives in a scratch folder and checks both what is on disk afterwards and what
 * the thrown error tells. The archives are reference files copied from the test data, or are put
 * together from named zlib streams, which some tests damage or shorten first. Two kinds of failure
 * are kept apart: an archive refused as a whole must leave nothing behind, while a damaged entry
 * is reported only after the intact ones are written. Where an exception is expected in a try
 * block, a failure recorded right after the call catches the case that nothing was thrown.
 */
#include "ops/DamagedEntries.h"
#include "ops/UnpackKom.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

std::string Stream(const std::string& content)
{
    return test::ZlibStream(content);
}

std::string Archive(const std::vector<test::ArchiveEntry>& entries)
{
    return test::HandMadeArchive(entries);
}

// The lists of names are compared first, so a missing or an extra file fails before any content is
// read. That assertion leaves only this helper; the calling test runs on.
void ExpectSameFolder(const fs::path& actual, const fs::path& expected)
{
    ASSERT_EQ(test::FolderNames(actual), test::FolderNames(expected));
    for (const std::string& name : test::FolderNames(expected))
        EXPECT_EQ(ReadFile(actual / name), ReadFile(expected / name)) << name;
}

TEST(UnpackKomTest, ReferenceArchivesGiveTheirExactFiles)
{
    ScratchFolder scratch;
    for (const char* name : {"basic", "names", "empty"})
        fs::copy_file(test::TestData(std::string(name) + ".kom"), scratch / (std::string(name) + ".kom"));
    // A file of the user's beside the archives, under a name no archive here has. The last check
    // of this test proves that unpacking left it as it was.
    WriteFile(scratch / "crc.xml", "the user's own");

    EXPECT_EQ(UnpackKom(scratch.path(), "basic.kom"), scratch / "basic");
    UnpackKom(scratch.path(), "empty.kom");
    ExpectSameFolder(scratch / "basic", test::TestData("expected/basic"));
#ifdef _WIN32
    // Windows allows no " < > in file names: that entry fails by name, and
    // the others are written.
    try {
        UnpackKom(scratch.path(), "names.kom", {1, nullptr});
        ADD_FAILURE() << "a name Windows cannot hold was written";
    } catch (const DamagedEntriesError& error) {
        EXPECT_EQ(error.path(), scratch / "names.kom");
        ASSERT_EQ(error.damaged().size(), 1u);
        EXPECT_EQ(error.damaged()[0].entry, "a&b'c\"<>.dat");
    }
    // The refused name leaves no file behind, and the other two entries are there although the
    // call threw.
    EXPECT_EQ(test::FolderNames(scratch / "names").size(), 2u);
#else
    UnpackKom(scratch.path(), "names.kom", {1, nullptr});
    ExpectSameFolder(scratch / "names", test::TestData("expected/names"));
#endif
    EXPECT_TRUE(test::FolderNames(scratch / "empty").empty());
    EXPECT_EQ(ReadFile(scratch / "crc.xml"), "the user's own");
}

TEST(UnpackKomTest, ExtensionCaseAndExistingFolder)
{
    ScratchFolder scratch;
    fs::copy_file(test::TestData("basic.kom"), scratch / "X.KOM");
    fs::create_directory(scratch / "X");
    // Longer than the three bytes of "abc" that replace it: writing over it without dropping the
    // old length would leave a tail of the old text.
    WriteFile(scratch / "X" / "a.txt", "old content that is longer");
    // The archive has no such entry, so this file shows that unpacking adds to an existing folder
    // and does not empty it first.
    WriteFile(scratch / "X" / "keep.me", "stays");
    UnpackKom(scratch.path(), "X.KOM");
    EXPECT_EQ(ReadFile(scratch / "X" / "a.txt"), "abc");
    EXPECT_EQ(ReadFile(scratch / "X" / "keep.me"), "stays");

    // Four characters are dropped, not four bytes.
    EXPECT_EQ(UnpackFolderFor(scratch.path(), PathFromUtf8("资源包.Kom")), scratch / PathFromUtf8("资源包"));
    // The four characters go whatever they are, with no look at the extension. This name is 13
    // bytes in UTF-8, so dropping four bytes would leave nine and cut through a character.
    EXPECT_EQ(UnpackFolderFor(scratch.path(), PathFromUtf8("a中文名字")), scratch / "a");

    EXPECT_TRUE(IsArchiveName("x.Kom"));
    // The test for an archive name looks at the ending alone, so a bare extension passes it; it is
    // the choice of the folder below that refuses the name.
    EXPECT_TRUE(IsArchiveName(".kom"));
    EXPECT_FALSE(IsArchiveName("x.kom.txt"));
    EXPECT_FALSE(IsArchiveName("kom"));
    EXPECT_THROW(UnpackFolderFor(scratch.path(), ".kom"), Error); // no name left for the folder
}

// "...kom" would unpack into the parent folder and "..kom" into the
// archive's own folder: names whose folder is not a plain child are refused
// before anything is created, with the archive named.
TEST(UnpackKomTest, ArchiveNamesThatLeaveNoPlainFolderNameAreRefused)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "inner");
    // Less their last four characters these leave "..", ".", nothing and ".." again, the last one
    // to show that the case of the extension opens no way around the check.
    for (const char* name : {"...kom", "..kom", ".kom", "...KOM"}) {
        fs::copy_file(test::TestData("basic.kom"), scratch / "inner" / name);
        try {
            UnpackKom(scratch / "inner", name);
            ADD_FAILURE() << name << " was unpacked";
        } catch (const Error& error) {
            EXPECT_EQ(error.path(), scratch / "inner" / name);
            EXPECT_NE(error.reason().find("not a plain folder name"), std::string::npos) << error.what();
        }
        // The parent is listed as well as the archive's own folder, because "..." less nothing but
        // its extension would have put the files here.
        EXPECT_EQ(test::FolderNames(scratch.path()), std::vector<std::string>{"inner"}) << name;
        EXPECT_EQ(test::FolderNames(scratch / "inner"), std::vector<std::string>{name}) << name;
        // The next round expects its own archive to be the single name in the folder.
        fs::remove(scratch / "inner" / name);
    }
    // A name of dots that is still a plain name is fine, but not on Windows:
    // it drops trailing dots, so the folder would be another one.
#ifdef _WIN32
    EXPECT_THROW(UnpackFolderFor(scratch.path(), "....kom"), Error);
#else
    // Seven characters less four leave three dots, which is an ordinary name here, unlike one or
    // two dots.
    EXPECT_EQ(UnpackFolderFor(scratch.path(), "....kom"), scratch / "...");
#endif
}

TEST(UnpackKomTest, LaterEntryOfTheSameNameWins)
{
    ScratchFolder scratch;
    WriteFile(scratch / "d.kom", Archive({{"a", Stream("first"), ""}, {"b", Stream("b"), ""}, {"a", Stream("second"), ""}}));
    // With four threads the two entries named "a" may be worked on at the same time, so the winner
    // has to follow from their order in the archive and not from which is done last.
    UnpackKom(scratch.path(), "d.kom", {4, nullptr});
    EXPECT_EQ(ReadFile(scratch / "d" / "a"), "second");
}

TEST(UnpackKomTest, AnEntryNamedAsTheIgnoreFileIsWarnedOf)
{
    ScratchFolder scratch;
    WriteFile(scratch / "g.kom", Archive({{"config.xml", Stream("<c/>"), ""}, {".komignore", Stream("config.*\n"), ""}}));
    std::vector<Warning> warnings;
    OperationOptions options;
    // The callback fills the vector by reference, so the vector has to outlive the call below.
    options.warn = [&](const Warning& warning) { warnings.push_back(warning); };
    UnpackKom(scratch.path(), "g.kom", options);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].path, scratch / "g" / ".komignore");
    EXPECT_NE(warnings[0].reason.find("it will steer what pack and update store from this folder"), std::string::npos)
        << warnings[0].reason;
    // It is a warning and no refusal: the entry is still written, byte for byte.
    EXPECT_EQ(ReadFile(scratch / "g" / ".komignore"), "config.*\n");
}

TEST(UnpackKomTest, BadHeaderOrTableCreatesNothing)
{
    ScratchFolder scratch;
    const std::string cases[] = {
        "too short",
        Archive({{"../evil", Stream("x"), ""}}),
        Archive({{"a", Stream("x"), "-1"}}),
        "KOG GC TEAM MASSFILE V.0.3." + std::string(41, '\0') + "\x05\0\0\0<Fil" + std::string(1, '\0'),
    };
    for (const std::string& bytes : cases) {
        WriteFile(scratch / "bad.kom", bytes);
        try {
            UnpackKom(scratch.path(), "bad.kom");
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.path(), scratch / "bad.kom");
        }
        // The listing is of the folder that holds the archive, so it would show an empty output
        // folder as well as a file that "../evil" had put beside it.
        EXPECT_EQ(test::FolderNames(scratch.path()), std::vector<std::string>{"bad.kom"});
    }
    try {
        UnpackKom(scratch.path(), "missing.kom");
        ADD_FAILURE() << "a missing archive was unpacked";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("missing.kom: cannot open"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(scratch / "missing"));
}

// An archive whose download stopped early: the table is whole, the data of
// the last entries is not. What the window and unpack show is the damage.
TEST(UnpackKomTest, ACutOffArchiveUnpacksEveryWholeEntryAndNamesTheCutOnes)
{
    ScratchFolder scratch;
    const std::string whole = Archive({{"first", Stream("first"), ""}, {"second", Stream(test::SampleBytes(300, 1)), ""}});
    // The stream of "second" stands last, so the missing 100 bytes are all its own and "first"
    // stays whole.
    WriteFile(scratch / "d.kom", whole.substr(0, whole.size() - 100));
    try {
        UnpackKom(scratch.path(), "d.kom", {2, nullptr});
        ADD_FAILURE() << "the cut entry went unreported";
    } catch (const DamagedEntriesError& error) {
        ASSERT_EQ(error.damaged().size(), 1u);
        EXPECT_EQ(error.damaged()[0].entry, "second");
        EXPECT_TRUE(error.damaged()[0].lost);
        // What the window's box says: where the file ends, what it needed, how many were lost.
        ASSERT_TRUE(error.cutOff().has_value());
        EXPECT_EQ(error.cutOff()->fileSize, whole.size() - 100);
        EXPECT_EQ(error.cutOff()->needed, whole.size());
        EXPECT_EQ(error.cutOff()->lost, 1u);
    }
    EXPECT_EQ(test::FolderNames(scratch / "d"), std::vector<std::string>{"first"});
    EXPECT_EQ(ReadFile(scratch / "d" / "first"), "first");
}

TEST(UnpackKomTest, DamagedEntriesAreNamedAfterEveryIntactEntryIsWritten)
{
    ScratchFolder scratch;
    const std::string good = Stream(test::SampleBytes(100000, 1));
    std::string damaged = Stream(test::SampleBytes(400000, 2));
    // Changes one byte and keeps the length, so the sizes in the table still fit and the damage
    // shows only in decoding.
    damaged[damaged.size() / 2] ^= 0x55;
    std::string truncated = Stream(test::SampleBytes(400000, 3));
    // Shortened before the archive is built, so the entries after it are still found in their
    // places. The ten bytes lost include the four of the zlib checksum at the end.
    truncated.resize(truncated.size() - 10);
    WriteFile(scratch / "d.kom", Archive({{"good", good, ""},
                                          {"bad", damaged, ""},
                                          {"after", good, ""},
                                          {"cut", truncated, ""},
                                          {"last", good, ""}}));
    for (const unsigned threads : {1u, 4u}) {
        // Files left by the round before would otherwise pass for files written in this one.
        fs::remove_all(scratch / "d");
        try {
            UnpackKom(scratch.path(), "d.kom", {threads, nullptr});
            ADD_FAILURE() << "damage went unreported";
        } catch (const DamagedEntriesError& error) {
            EXPECT_EQ(error.path(), scratch / "d.kom");
            ASSERT_EQ(error.damaged().size(), 2u);
            // The damaged entries come in the archive's order with one thread and with four.
            EXPECT_EQ(error.damaged()[0].entry, "bad");
            EXPECT_NE(error.damaged()[0].reason.find("the checksum of the decoded bytes is wrong"), std::string::npos) << error.damaged()[0].reason;
            EXPECT_EQ(error.damaged()[1].entry, "cut");
            EXPECT_NE(error.damaged()[1].reason.find("truncated entry"), std::string::npos);
            // A stream that stops inside the file is damage, not a cut-off file.
            EXPECT_FALSE(error.damaged()[1].lost);
            EXPECT_FALSE(error.cutOff().has_value());
            EXPECT_NE(std::string(error.what()).find("2 entries are damaged: bad: the checksum of the decoded bytes is wrong"), std::string::npos)
                << error.what();
        }
        // Every intact entry, also those after the damage; no partial or temporary file.
        EXPECT_EQ(test::FolderNames(scratch / "d"), (std::vector<std::string>{"after", "good", "last"}));
        EXPECT_EQ(ReadFile(scratch / "d" / "last"), test::SampleBytes(100000, 1));
    }
}

TEST(UnpackKomTest, OutputFolderBlockedByAFile)
{
    ScratchFolder scratch;
    fs::copy_file(test::TestData("basic.kom"), scratch / "basic.kom");
    WriteFile(scratch / "basic", "a file in the way");
    try {
        UnpackKom(scratch.path(), "basic.kom");
        ADD_FAILURE() << "unpacked into a file";
    } catch (const Error& error) {
        // The error names the path that is in the way, not the archive.
        EXPECT_EQ(error.path(), scratch / "basic");
    }
    EXPECT_EQ(ReadFile(scratch / "basic"), "a file in the way");
}

// Windows' extended paths, which a long output folder needs, would create
// files that its shell cannot handle: there such names fail by name, as
// they do in a short folder, and nothing is made for them.
TEST(UnpackKomTest, NamesWindowsCannotHoldAreRefusedThereEvenInALongFolder)
{
    ScratchFolder scratch;
    // Over 300 characters in all, past the 260 of an ordinary Windows path, while each part stays
    // below the 255 allowed for a single name.
    const fs::path deep = scratch / std::string(100, 'a') / std::string(100, 'b') / std::string(100, 'c');
    CreateFolders(deep);
    // Device names in mixed case, with and without an extension, endings that Windows drops, a
    // forbidden character and control characters. Elsewhere all of them are plain names and have
    // to be written.
    const std::string names[] = {"CON", "nul.txt", "Com1.dat", "lpt9", "trailing.", "trailing ", "a?b",
                                 "tab\there", "line\nfeed", "cr\r", "CONIN$", "conout$.txt", "COM0", "LPT\u00B9.log"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string stem = "x" + std::to_string(i);
        File archive = File::CreateNew(deep / (stem + ".kom"));
        // The table holds tab, line feed and carriage return as references.
        std::string tableName;
        // For example, "line" and "feed" with a line feed between them become "line&#10;feed" in
        // the table, and the error or the file on disk must show the real character again.
        for (const char c : names[i])
            tableName += c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : c == '\r' ? "&#13;" : std::string(1, c);
        const std::string bytes = Archive({{"good", Stream("good"), ""}, {tableName, Stream("bad"), ""}});
        archive.Write(bytes.data(), bytes.size());
        // Closed before the unpacking below opens the same file by its name.
        archive.Close();
        std::vector<std::string> written;
#ifdef _WIN32
        try {
            UnpackKom(deep, stem + ".kom", {1, nullptr});
            ADD_FAILURE() << "a name Windows cannot hold was written: " << names[i];
        } catch (const DamagedEntriesError& error) {
            EXPECT_EQ(error.path(), deep / (stem + ".kom"));
            ASSERT_EQ(error.damaged().size(), 1u);
            EXPECT_EQ(error.damaged()[0].entry, names[i]);
            EXPECT_NE(error.damaged()[0].reason.find("Windows"), std::string::npos) << error.what();
        }
        const std::vector<std::string> expected = {"good"};
#else
        UnpackKom(deep, stem + ".kom", {1, nullptr});
        std::vector<std::string> expected = {"good", names[i]};
        // Upper case sorts before lower case, so "CON" comes before "good" and "nul.txt" after it;
        // both lists are sorted to be compared whatever the order of the listing.
        std::sort(expected.begin(), expected.end());
#endif
        for (const FolderItem& item : ListFolder(deep / stem))
            written.push_back(Utf8FromPath(item.path.filename()));
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, expected) << names[i];
    }
}

} // namespace
} // namespace kom
