#include "format/ArchiveHeader.h"
#include "format/EntryCodec.h"
#include "ops/UnpackKom.h"
#include "platform/Error.h"
#include "platform/Utf8Path.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

std::string Stream(const std::string& content)
{
    MemoryStream source;
    MemoryStream dest;
    source.Write(content.data(), content.size());
    DeflateStream(source, dest, 2);
    return std::string(dest.Data(), dest.Data() + dest.Size());
}

struct Entry {
    std::string name;
    std::string stream;
    std::string compressedSize; // the stream's length when empty
};

// An archive with the given entries, written by hand.
std::string Archive(const std::vector<Entry>& entries)
{
    std::string table = "<?xml version=\"1.0\"?><Files>";
    std::string data;
    for (const Entry& entry : entries) {
        const std::string size = entry.compressedSize.empty() ? std::to_string(entry.stream.size()) : entry.compressedSize;
        table += "<File Name=\"" + entry.name + "\" Size=\"0\" CompressedSize=\"" + size +
                 "\" CheckSum=\"0000\" FileTime=\"0000\" Algorithm=\"0\"/>";
        data += entry.stream;
    }
    table += "</Files>";
    ArchiveHeader fields;
    fields.entryCount = static_cast<std::uint32_t>(entries.size());
    fields.tableSize = static_cast<std::int32_t>(table.size());
    const TByteArr header = EncodeHeader(fields);
    return std::string(header.begin(), header.end()) + table + data;
}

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
    WriteFile(scratch / "crc.xml", "the user's own");

    EXPECT_EQ(UnpackKom(scratch.path(), "basic.kom"), scratch / "basic");
    UnpackKom(scratch.path(), "empty.kom");
    ExpectSameFolder(scratch / "basic", test::TestData("expected/basic"));
#ifdef _WIN32
    // Windows allows no " < > in file names: that entry fails by name.
    try {
        UnpackKom(scratch.path(), "names.kom", {1, nullptr});
        ADD_FAILURE() << "a name Windows cannot hold was written";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), scratch / "names" / "a&b'c\"<>.dat");
    }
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
    WriteFile(scratch / "X" / "a.txt", "old content that is longer");
    WriteFile(scratch / "X" / "keep.me", "stays");
    UnpackKom(scratch.path(), "X.KOM");
    EXPECT_EQ(ReadFile(scratch / "X" / "a.txt"), "abc");
    EXPECT_EQ(ReadFile(scratch / "X" / "keep.me"), "stays");

    // Four characters are dropped, not four bytes.
    EXPECT_EQ(UnpackFolderFor(scratch.path(), PathFromUtf8("资源包.Kom")), scratch / PathFromUtf8("资源包"));
    EXPECT_EQ(UnpackFolderFor(scratch.path(), PathFromUtf8("a中文名字")), scratch / "a");

    EXPECT_TRUE(IsArchiveName("x.Kom"));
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
    for (const char* name : {"...kom", "..kom", ".kom", "...KOM"}) {
        fs::copy_file(test::TestData("basic.kom"), scratch / "inner" / name);
        try {
            UnpackKom(scratch / "inner", name);
            ADD_FAILURE() << name << " was unpacked";
        } catch (const Error& error) {
            EXPECT_EQ(error.path(), scratch / "inner" / name);
            EXPECT_NE(error.reason().find("not a plain folder name"), std::string::npos) << error.what();
        }
        EXPECT_EQ(test::FolderNames(scratch.path()), std::vector<std::string>{"inner"}) << name;
        EXPECT_EQ(test::FolderNames(scratch / "inner"), std::vector<std::string>{name}) << name;
        fs::remove(scratch / "inner" / name);
    }
    // A name of dots that is still a plain name is fine.
    EXPECT_EQ(UnpackFolderFor(scratch.path(), "....kom"), scratch / "...");
}

TEST(UnpackKomTest, LaterEntryOfTheSameNameWins)
{
    ScratchFolder scratch;
    WriteFile(scratch / "d.kom", Archive({{"a", Stream("first"), ""}, {"b", Stream("b"), ""}, {"a", Stream("second"), ""}}));
    UnpackKom(scratch.path(), "d.kom", {4, nullptr});
    EXPECT_EQ(ReadFile(scratch / "d" / "a"), "second");
}

TEST(UnpackKomTest, BadHeaderOrTableCreatesNothing)
{
    ScratchFolder scratch;
    const std::string cases[] = {
        "too short",
        Archive({{"../evil", Stream("x"), ""}}),
        Archive({{"a", Stream("x"), "999"}}),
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

TEST(UnpackKomTest, DamagedEntriesFailByNameAndLeaveNoPartialFile)
{
    ScratchFolder scratch;
    const std::string good = Stream(test::SampleBytes(100000, 1));
    std::string damaged = Stream(test::SampleBytes(400000, 2));
    damaged[damaged.size() / 2] ^= 0x55;
    std::string truncated = Stream(test::SampleBytes(400000, 3));
    truncated.resize(truncated.size() - 10);
    struct Case {
        std::string stream;
        const char* reason;
    };
    for (const Case& c : {Case{damaged, "data error"}, Case{truncated, "truncated entry"}}) {
        fs::remove_all(scratch / "d");
        WriteFile(scratch / "d.kom", Archive({{"good", good, ""}, {"bad", c.stream, ""}}));
        try {
            UnpackKom(scratch.path(), "d.kom", {1, nullptr});
            ADD_FAILURE() << c.reason;
        } catch (const Error& error) {
            EXPECT_EQ(error.path(), scratch / "d.kom");
            EXPECT_EQ(error.entry(), "bad");
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(test::FolderNames(scratch / "d"), std::vector<std::string>{"good"});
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
        EXPECT_EQ(error.path(), scratch / "basic");
    }
    EXPECT_EQ(ReadFile(scratch / "basic"), "a file in the way");
}

} // namespace
} // namespace kom
