/*
 * Checks how an archive's bytes become an index: the header gives the table's size, the table
 * gives names and sizes, and the entries' offsets follow by adding those sizes up from the end of
 * the table. Most archives are built in memory by Table and Archive, then parsed through Read,
 * which refuses entries that run past the end. The cases cover headers that lie, tables that are
 * malformed, and archives that were cut short. For the cut-off report an index is filled by hand,
 * so its sizes need no real data behind them.
 */
#include "format/ArchiveIndex.h"
#include "platform/Error.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kom {
namespace {

// The table size is passed separately so that a header can state a wrong one, such as -1 or 1000,
// in front of an ordinary table.
std::string Archive(const std::string& table, const std::string& data, std::int32_t tableSize)
{
    ArchiveHeader fields;
    fields.tableSize = tableSize;
    const TByteArr header = EncodeHeader(fields);
    return std::string(header.begin(), header.end()) + table + data;
}

std::string Archive(const std::string& table, const std::string& data = "")
{
    return Archive(table, data, static_cast<std::int32_t>(table.size()));
}

std::string Table(const std::string& files)
{
    return "<?xml version=\"1.0\"?><Files>" + files + "</Files>";
}

// The source exists only during this call and the caller's bytes may go soon after, so the
// returned index has to stand without either.
ArchiveIndex Read(const std::string& archive)
{
    const MemorySource source(archive.data(), archive.size());
    return ReadArchiveIndex(source);
}

TEST(ArchiveIndexTest, ReferenceArchiveEntriesLieBackToBack)
{
    const std::string bytes = test::ReadFile(test::TestData("basic.kom"));
    const ArchiveIndex index = Read(bytes);
    EXPECT_EQ(index.header.entryCount, 3u);
    // The 72-byte header and a 358-byte table put the first entry at 430. Its 11 bytes lead to
    // 441, the next 8 to 449, and the last 1058 to 1507, the file's size.
    EXPECT_EQ(index.dataStart, 72u + 358u);
    ASSERT_EQ(index.entries.size(), 3u);
    EXPECT_EQ(index.entries[0].name, "a.txt");
    EXPECT_EQ(index.entries[0].offset, 430u);
    EXPECT_EQ(index.entries[1].offset, 441u);
    EXPECT_EQ(index.entries[2].offset, 449u);
    EXPECT_EQ(index.entries[2].compressedSize, 1058);
    EXPECT_EQ(index.dataEnd, bytes.size());
}

// The count is not trusted for room either: the list takes no more than
// the table can hold (one entry per 32 bytes, the shortest element), so
// the largest count reads like any other instead of failing to allocate.
TEST(ArchiveIndexTest, TheTableWinsOverTheHeadersCount)
{
    for (const std::uint32_t count : {9u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const std::string table = Table("<File Name=\"a\" CompressedSize=\"2\"/>");
        std::string bytes = Archive(table, "xy");
        // The entry count sits in bytes 52 to 55, lowest byte first: 9 is written as 09 00 00 00.
        // Patching it here leaves the table size and the table as they were.
        for (int i = 0; i < 4; ++i)
            bytes[52 + i] = static_cast<char>(count >> (8 * i) & 0xFF);
        const ArchiveIndex index = Read(bytes);
        EXPECT_EQ(index.header.entryCount, count);
        EXPECT_EQ(index.entries.size(), 1u) << count;
        // This table is 71 bytes long, so 71 / 32 allows room for two entries at most, whatever
        // the header claims.
        EXPECT_LE(index.entries.capacity(), std::max<std::size_t>(1, table.size() / 32)) << count;
    }
}

// The entries' texts belong to the index: they outlive the archive's bytes
// and survive a move; a header that miscounts changes nothing.
TEST(ArchiveIndexTest, TheIndexOwnsItsTexts)
{
    for (const std::uint32_t count : {0u, 2u, 3u, 1000000u}) {
        ArchiveIndex moved;
        {
            std::string bytes = Archive(Table("<File Name=\"first\" CompressedSize=\"1\" CheckSum=\"0001\"/>"
                                              "<File Name=\"second\" CompressedSize=\"2\" Size=\"5\"/>"),
                                        "xyz");
            for (int i = 0; i < 4; ++i)
                bytes[52 + i] = static_cast<char>(count >> (8 * i) & 0xFF);
            ArchiveIndex index = Read(bytes);
            // Overwriting the text in place exposes an index that still points into it: its names
            // would read as question marks instead of "first" and "second".
            bytes.assign(bytes.size(), '?');
            moved = std::move(index);
        }
        ASSERT_EQ(moved.entries.size(), 2u) << count;
        EXPECT_EQ(moved.entries[0].name, "first");
        EXPECT_EQ(moved.entries[0].record.name, "first");
        EXPECT_EQ(moved.entries[0].record.checkSum, "0001");
        EXPECT_FALSE(moved.entries[0].record.size.has_value());
        // -1 marks an entry without a Size attribute, which keeps it apart from a stated size of
        // 0.
        EXPECT_EQ(moved.entries[0].sizeHint, -1);
        EXPECT_EQ(moved.entries[1].name, "second");
        EXPECT_EQ(moved.entries[1].offset, moved.dataStart + 1);
        EXPECT_EQ(moved.entries[1].sizeHint, 5);
        EXPECT_EQ(moved.dataEnd, moved.dataStart + 3);
    }
}

// What a cut-off archive lost, counted in whole entries, bytes in groups.
TEST(ArchiveIndexTest, ACutOffArchiveSaysWhatItLost)
{
    ArchiveIndex index;
    index.archiveSize = 40000000;
    index.dataEnd = 66281514;
    // An entry that ends exactly at the archive's end is whole: 39,999,990 + 10 is 40,000,000. The
    // next one ends 5 bytes beyond it and is lost.
    for (const std::uint64_t offset : {100ull, 39999990ull, 39999995ull, 40000000ull})
        index.entries.push_back({"x", offset, 10});   // the first two lie inside
    const std::optional<CutOff> cut = CutOffOf(index);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->lost, 2u);
    EXPECT_EQ(CutOffText("data.kom", *cut), "data.kom is cut off at 40,000,000 of 66,281,514 bytes: 2 entries lost");
    // Entries at 100, 39,999,990 and 39,999,995 remain. With 999 bytes in the archive only the
    // first, ending at 110, is inside, so two are lost; dropping one more below tests the singular
    // "entry".
    index.entries.pop_back();
    index.archiveSize = 999;
    index.dataEnd = 1000;
    EXPECT_EQ(CutOffText("a.kom", *CutOffOf(index)), "a.kom is cut off at 999 of 1,000 bytes: 2 entries lost");
    index.entries.resize(2);
    EXPECT_EQ(CutOffText("a.kom", *CutOffOf(index)), "a.kom is cut off at 999 of 1,000 bytes: 1 entry lost");
    // Whole: nothing lost, even with bytes after the last entry.
    index.entries.resize(1);
    // archiveSize is still 999 here. An end at 110 leaves spare bytes and an end at 999 is an
    // exact fit; neither counts as cut off.
    index.dataEnd = 110;
    EXPECT_FALSE(CutOffOf(index).has_value());
    index.dataEnd = 999;
    EXPECT_FALSE(CutOffOf(index).has_value());
}

TEST(ArchiveIndexTest, RefusesNumbersAndNamesThatDoNotFit)
{
    struct Case {
        std::string archive;
        std::string reason;   // part of the message
        // What the error names: empty for a fault in the header or the file as a whole, the
        // entry's name once it has been read, otherwise its position counted from 1, as in "entry
        // #1".
        std::string entry;
    };
    // Its CompressedSize matches the three bytes of "abc", so in the cases that use it only the
    // altered header can be at fault.
    const std::string one = Table("<File Name=\"a\" CompressedSize=\"3\"/>");
    // The opening text decides between two kinds of refusal. With byte 0 changed the file is no
    // archive, even though its table size is wrong too. With only the version digit at byte 25
    // changed it still counts as one, and the negative table size is reported.
    const Case cases[] = {
        {"KOG GC TEAM MASSFILE V.0.3.", "shorter than the 72-byte header", ""},
        // A file that does not begin as archives do, and cannot be read as
        // one, is named for what it is (kom add newfile.lua game.kom).
        {"KOG GC TEAM", kNotAnArchive, ""},
        {"print('hi')\n", kNotAnArchive, ""},
        {"<?xml version=\"1.0\"?>\n<quest>" + std::string(100, ' ') + "</quest>\n", kNotAnArchive, ""},
        {[&] { std::string a = Archive(one, "abc", 1000); a[0] = 'X'; return a; }(), kNotAnArchive, ""},
        {[&] { std::string a = Archive(one, "abc", -1); a[25] = '4'; return a; }(), "is negative", ""},  // V.0.4.
        {Archive(one, "abc", -1), "is negative", ""},
        {Archive(one, "abc", 1000), "runs past the end of the file", ""},
        {Archive("<Files><File", ""), "not well-formed", "entry #1"},
        {Archive(Table("<File CompressedSize=\"1\"/>"), "x"), "no Name", "entry #1"},
        {Archive(Table("<File Name=\"a\"/>")), "no CompressedSize", "a"},
        {Archive(Table("<File Name=\"a\" CompressedSize=\"3x\"/>"), "abc"), "not a 32-bit decimal", "a"},
        {Archive(Table("<File Name=\"a\" CompressedSize=\"99999999999\"/>"), "abc"), "not a 32-bit decimal", "a"},
        {Archive(Table("<File Name=\"a\" CompressedSize=\"-1\"/>"), "abc"), "is negative", "a"},
        {Archive(Table("<File Name=\"a\" CompressedSize=\"4\"/>"), "abc"), "runs past the end", "a"},
        {Archive(Table("<File Name=\"a\" CompressedSize=\"2\"/><File Name=\"b\" CompressedSize=\"2\"/>"), "abc"),
         "runs past the end", "b"},
        {Archive(Table("<File Name=\"\" CompressedSize=\"0\"/>")), "no name", "entry #1"},
        {Archive(Table("<File Name=\"..\" CompressedSize=\"0\"/>")), "leave the output folder", ".."},
        {Archive(Table("<File Name=\".\" CompressedSize=\"0\"/>")), "leave the output folder", "."},
        {Archive(Table("<File Name=\"../x\" CompressedSize=\"0\"/>")), "path delimiter", "../x"},
        {Archive(Table("<File Name=\"/etc/x\" CompressedSize=\"0\"/>")), "path delimiter", "/etc/x"},
        {Archive(Table("<File Name=\"a\\b\" CompressedSize=\"0\"/>")), "path delimiter", "a\\b"},
        {Archive(Table("<File Name=\"c:x\" CompressedSize=\"0\"/>")), "path delimiter", "c:x"},
        // bytes that are not UTF-8 make the table itself unreadable
        {Archive(Table("<File Name=\"\xFF\xFE\" CompressedSize=\"0\"/>")), "not well-formed", "entry #1"},
        {Archive(Table("<File Name=\"a\" CompressedSize=\"0\"/><File Name=\"b\" Name=\"../evil\" CompressedSize=\"0\"/>")),
         "an attribute appears twice", "entry #2"},
        {Archive(Table("<File Name=\"n&#0;ul\" CompressedSize=\"0\"/>")), "not well-formed", "entry #1"},
        {Archive(Table("<File Name=\"n&#x100000000;ul\" CompressedSize=\"0\"/>")), "not well-formed", "entry #1"},
        {Archive(Table("<File Name=\"a\" CompressedSize=\"+-1\"/>"), "abc"), "not a 32-bit decimal", "a"},
        {Archive(Table("<File Name=\"a\" CompressedSize=\" 1\"/>"), "abc"), "not a 32-bit decimal", "a"},
    };
    for (const Case& c : cases) {
        try {
            // Only FormatError is caught below, so an exception of another type fails the test as
            // well. An archive that is accepted is recorded as a failure and the remaining cases
            // still run.
            Read(c.archive);
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
            EXPECT_EQ(error.entry(), c.entry) << error.what();
        }
    }
}

// Kept, entries past the end are listed where they would lie, for the
// caller to name; the table must still be whole.
TEST(ArchiveIndexTest, EntriesPastTheEndAreKeptWhenAskedAndNamedByPastEndProblem)
{
    // With three data bytes, "a" takes 0 to 2, "b" would take 2 to 4 and "c" starts at 4. The size
    // of "c" pushes the end beyond what a signed 32-bit number holds, so the sums need a wider
    // type.
    const std::string bytes = Archive(Table("<File Name=\"a\" CompressedSize=\"2\"/><File Name=\"b\" CompressedSize=\"2\"/>"
                                            "<File Name=\"c\" CompressedSize=\"2147483647\"/>"),
                                      "abc");
    const MemorySource source(bytes.data(), bytes.size());
    const ArchiveIndex index = ReadArchiveIndex(source, EntriesPastEnd::Kept);
    ASSERT_EQ(index.entries.size(), 3u);
    EXPECT_EQ(PastEndProblem(index, index.entries[0]), std::nullopt);
    EXPECT_EQ(PastEndProblem(index, index.entries[1]), "entry data (CompressedSize 2) runs past the end of the file");
    EXPECT_TRUE(PastEndProblem(index, index.entries[2]).has_value());
    EXPECT_EQ(index.entries[2].offset, index.dataStart + 4);
    EXPECT_GT(index.dataEnd, index.archiveSize);

    const std::string cutTable = Archive(Table("<File Name=\"a\" CompressedSize=\"2\"/>"), "ab");
    // Five bytes less removes both data bytes and the last three of the table, "es>". Kept excuses
    // missing entry data, not a table that is incomplete.
    const MemorySource cut(cutTable.data(), cutTable.size() - 5);
    EXPECT_THROW(ReadArchiveIndex(cut, EntriesPastEnd::Kept), FormatError);
}

} // namespace
} // namespace kom
