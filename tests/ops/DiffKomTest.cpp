// diff: what update would do, and what differs between two archives.
#include "format/EntryCodec.h"
#include "ops/DiffKom.h"
#include "platform/MemoryStream.h"
#include "ops/UnpackKom.h"
#include "ops/UpdateKom.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;
using Kind = Difference::Kind;

// Keeps only kind and name, in the order reported, so that one comparison with an expected list
// checks the order as well.
std::vector<std::pair<Kind, std::string>> Items(const std::vector<Difference>& differences)
{
    std::vector<std::pair<Kind, std::string>> items;
    for (const Difference& difference : differences)
        items.emplace_back(difference.kind, difference.name);
    return items;
}

// A given stream replaces the compressed content, but the size still comes from the content. A
// damaged stream can thus be stored under the length its intact form would decode to.
test::ArchiveEntry Entry(std::string name, const std::string& content, std::string stream = "")
{
    test::ArchiveEntry entry;
    entry.name = std::move(name);
    entry.stream = stream.empty() ? test::ZlibStream(content) : std::move(stream);
    entry.size = std::to_string(content.size());
    return entry;
}

// Compresses at a chosen level, so that two archives can hold the same content in different stream
// bytes.
std::string StreamAtLevel(const std::string& content, int level)
{
    MemoryStream source;
    MemoryStream dest;
    source.Write(content.data(), content.size());
    DeflateStream(source, dest, level);
    return std::string(dest.Data(), dest.Data() + dest.Size());
}

TEST(DiffKomTest, AgainstAFolderItSaysWhatUpdateWouldDoInItsOrder)
{
    ScratchFolder scratch;
    // The test updates the archive later, so it works on a copy and the shared test data stays as
    // it is.
    fs::copy_file(test::TestData("basic.kom"), scratch / "basic.kom");
    const fs::path folder = UnpackKom(scratch.path(), "basic.kom");
    EXPECT_TRUE(DiffFolder(scratch / "basic.kom", folder).differences.empty());

    WriteFile(folder / "zz-new", "new");
    WriteFile(folder / "a.txt", "xyz");     // same size, other bytes
    fs::remove(folder / "empty.bin");
    WriteFile(folder / "00-new", "new too");
    const DiffReport report = DiffFolder(scratch / "basic.kom", folder);
    // Differences in archived entries come first, then the added files. "00-new" would sort before
    // "a.txt" but follows it for that reason, and it precedes "zz-new" although it was created
    // later.
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::Modified, "a.txt"}, {Kind::Deleted, "empty.bin"}, {Kind::Added, "00-new"}, {Kind::Added, "zz-new"}};
    EXPECT_EQ(Items(report.differences), expected);
    // Nothing was written, and update then does just that.
    EXPECT_EQ(ReadFile(scratch / "basic.kom"), ReadFile(test::TestData("basic.kom")));
    // The listing would also show a temporary file left behind by the comparison.
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"basic", "basic.kom"}));
    EXPECT_EQ(Items(DifferencesOf(UpdateKom(scratch / "basic.kom", folder))), expected);
    // The update took in the changed file and the two new ones, but the entry of the removed file
    // is still in the archive, so a second comparison reports it again.
    EXPECT_EQ(Items(DiffFolder(scratch / "basic.kom", folder).differences),
              (std::vector<std::pair<Kind, std::string>>{{Kind::Deleted, "empty.bin"}}));
}

// An entry whose data does not decode is damaged, not modified, whatever
// its file holds: its original bytes, or bytes that differ before the
// damage is reached. update -n and update say the same of it.
TEST(DiffKomTest, ADamagedEntryIsDamagedNotModified)
{
    const std::string original = test::SampleBytes(30000, 9);
    std::string early = test::ZlibStream(original);
    early[40] = static_cast<char>(early[40] ^ 0x04);   // decodes to other bytes, then fails
    std::string late = test::ZlibStream(original);
    // A zlib stream ends with the four bytes of its checksum. Changing the last one leaves the
    // decoded content correct, so the damage shows only to a reader that goes on to the very end.
    late.back() = static_cast<char>(late.back() ^ 0x01);   // only the Adler-32 is wrong
    std::string edited = original;
    // The file differs from the entry in its first byte, while the stream fails only at its end. A
    // comparison that stopped at the first difference would call this entry modified.
    edited[0] = static_cast<char>(edited[0] ^ 0x01);
    ScratchFolder scratch;
    WriteFile(scratch / "data.kom", test::HandMadeArchive({Entry("early", original, early), Entry("late", original, late),
                                                           Entry("edited", original, late), Entry("fine", "fine"),
                                                           Entry("changed", "before")}));
    fs::create_directory(scratch / "data");
    WriteFile(scratch / "data" / "early", original);
    WriteFile(scratch / "data" / "late", original);
    WriteFile(scratch / "data" / "edited", edited);
    WriteFile(scratch / "data" / "fine", "fine");
    // "after!" and "before" are both six bytes long, so the sizes cannot tell them apart and the
    // content has to be compared.
    WriteFile(scratch / "data" / "changed", "after!");
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::Damaged, "early"}, {Kind::Damaged, "late"}, {Kind::Damaged, "edited"}, {Kind::Modified, "changed"}};
    // The same list is expected from one thread and from three, so the order in which entries
    // finish must not show in the report.
    for (const unsigned threads : {1u, 3u}) {
        const DiffReport report = DiffFolder(scratch / "data.kom", scratch / "data", {threads});
        EXPECT_EQ(Items(report.differences), expected);
        std::vector<std::string> damaged;
        for (const auto& [archive, problem] : report.damaged) {
            EXPECT_EQ(archive, scratch / "data.kom");
            EXPECT_FALSE(problem.lost);
            damaged.push_back(problem.entry);
        }
        EXPECT_EQ(damaged, (std::vector<std::string>{"early", "late", "edited"}));
    }
    const UpdateReport updated = UpdateKom(scratch / "data.kom", scratch / "data");
    EXPECT_EQ(Items(DifferencesOf(updated)), expected);
    // Item 1 is "late", whose content matches its file; the checksum alone makes it damaged.
    EXPECT_EQ(updated.items[1].damage, "the checksum of the decoded bytes is wrong");
    EXPECT_TRUE(DiffFolder(scratch / "data.kom", scratch / "data").differences.empty()) << "mended by update";
}

TEST(DiffKomTest, TwoArchivesCompareByNameAndDecodedContent)
{
    std::string damaged = test::ZlibStream("broken on the left");
    // Byte 4 lies behind the two-byte zlib header, so the header stays valid and the fault is met
    // in the compressed data.
    damaged[4] = static_cast<char>(damaged[4] ^ 0xFF);
    ScratchFolder scratch;
    // "dup" occurs twice here and the later one counts. Its content "late" equals the single "dup"
    // on the right, so no difference is expected; taking the earlier one would report it as
    // modified.
    WriteFile(scratch / "old.kom", test::HandMadeArchive({
                                       Entry("same", "same bytes"),
                                       Entry("gone", "only left"),
                                       Entry("changed", "before"),
                                       Entry("dup", "early"),
                                       Entry("damaged", "broken on the left", damaged),
                                       Entry("dup", "late"),
                                       Entry("longer", "abc"),
                                   }));
    WriteFile(scratch / "new.kom", test::HandMadeArchive({
                                       Entry("new", "only right"),
                                       Entry("longer", "abcd"),
                                       Entry("changed", "after!"),
                                       Entry("dup", "late"),
                                       Entry("damaged", "fine on the right"),
                                       Entry("same", "same bytes"),
                                   }));
    const DiffReport report = DiffArchives(scratch / "old.kom", scratch / "new.kom", {2});
    // The left archive's table gives the order, and names found only on the right follow. "new"
    // therefore comes last although it is the first entry of its own archive.
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::Deleted, "gone"}, {Kind::Modified, "changed"}, {Kind::Damaged, "damaged"},
        {Kind::Modified, "longer"}, {Kind::Added, "new"}};
    EXPECT_EQ(Items(report.differences), expected);
    ASSERT_EQ(report.damaged.size(), 1u);
    // The damage is charged to the left archive, where the broken stream is; the readable entry of
    // the same name on the right is not listed.
    EXPECT_EQ(report.damaged[0].first, scratch / "old.kom");
    EXPECT_EQ(report.damaged[0].second.entry, "damaged");

    // An archive is the same as itself, damaged entries too: equal bytes
    // are never decoded.
    const DiffReport self = DiffArchives(scratch / "old.kom", scratch / "old.kom");
    EXPECT_TRUE(self.differences.empty());
    EXPECT_TRUE(self.damaged.empty());
}

TEST(DiffKomTest, EqualContentInOtherStreamsIsTheSame)
{
    // Stored (level 0) against the packer's level: other bytes, same content.
    const std::string content = test::SampleBytes(300000, 3);
    ScratchFolder scratch;
    WriteFile(scratch / "a.kom", test::HandMadeArchive({Entry("x", content, StreamAtLevel(content, 9))}));
    WriteFile(scratch / "b.kom", test::HandMadeArchive({Entry("x", content, StreamAtLevel(content, 0))}));
    EXPECT_TRUE(DiffArchives(scratch / "a.kom", scratch / "b.kom").differences.empty());
    // The content is one byte longer, 300001 against 300000, and the same up to there, so the
    // difference appears only where the shorter one ends.
    WriteFile(scratch / "c.kom", test::HandMadeArchive({Entry("x", content + "!", StreamAtLevel(content + "!", 0))}));
    EXPECT_EQ(DiffArchives(scratch / "a.kom", scratch / "c.kom").differences.size(), 1u);
    // With the sides exchanged the longer content is on the left, so the extra byte must be
    // noticed whichever side runs out first.
    EXPECT_EQ(DiffArchives(scratch / "c.kom", scratch / "a.kom").differences.size(), 1u);
}

} // namespace
} // namespace kom
