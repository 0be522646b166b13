/*
 * Checks that DifferingFiles tells, before an extraction runs, which existing files the extraction
 * would replace with other bytes. The tests build small archives by hand, unpack them with
 * ExtractKom, change the output folder and compare the returned names with the expected ones.
 * Unpacked does the building and the first unpacking, and its request is then reused, so both
 * operations see the same archive and folder. Where an entry cannot be written, ExtractKom runs
 * again after the question to confirm that forecast and result agree.
 */
#include "ops/DifferingFiles.h"

#include "ops/ExtractKom.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kom {
namespace {

namespace fs = std::filesystem;
using kom::test::ArchiveEntry;
using kom::test::ScratchFolder;
using kom::test::WriteFile;
using Names = std::vector<std::string>;

// The stated size is the decimal length of the plain content, not of the zlib stream: "abc" gives
// "3".
ArchiveEntry Entry(const std::string& name, const std::string& content)
{
    ArchiveEntry entry;
    entry.name = name;
    entry.stream = kom::test::ZlibStream(content);
    entry.size = std::to_string(content.size());
    return entry;
}

// The scratch folder is a member so that the archive and its output live as long as the request
// whose paths point into them.
struct Unpacked {
    ScratchFolder scratch;
    ExtractRequest request;

    explicit Unpacked(const std::vector<ArchiveEntry>& entries)
    {
        request.archive = scratch / "data.kom";
        request.outputFolder = scratch / "data";
        WriteFile(request.archive, kom::test::HandMadeArchive(entries));
        // From here the folder holds what the archive gives, so a difference seen later is one the
        // test itself made.
        ExtractKom(request);
    }
};

TEST(DifferingFilesTest, CountsOnlyFilesAnExtractionWouldReplaceWithOtherBytes)
{
    Unpacked u({Entry("same.txt", "unchanged"), Entry("longer.txt", "abc"), Entry("edited.txt", "abc"),
                Entry("gone.txt", "deleted by the user"), Entry("folder.txt", "a folder is in the way")});
    const fs::path data = u.request.outputFolder;
    WriteFile(data / "longer.txt", "abcd");      // another size: differs without a read
    WriteFile(data / "edited.txt", "abd");       // the same size, other bytes
    WriteFile(data / "same.txt", "unchanged");   // written again with the same bytes
    // A missing file is not counted: the extraction would write it, but replace nothing.
    fs::remove(data / "gone.txt");
    fs::remove(data / "folder.txt");
    fs::create_directory(data / "folder.txt");
    WriteFile(data / "mine.txt", "the user's own file, not in the archive");

    // A folder in the way is not the entry's bytes either.
    const Names differing{"longer.txt", "edited.txt", "folder.txt"};
    // The names come in table order. Sorted by name, edited.txt would stand before longer.txt.
    EXPECT_EQ(DifferingFiles(u.request), differing);
    EXPECT_EQ(DifferingFiles(u.request, {1}), differing) << "one thread, the same";

    // What the request does not write does not count.
    ExtractRequest chosen = u.request;
    chosen.patterns = {"edit*"};
    EXPECT_EQ(DifferingFiles(chosen), (Names{"edited.txt"}));
    // With --keep the same files are the ones kept and named.
    ExtractRequest keeping = u.request;
    keeping.keepExisting = true;
    EXPECT_EQ(DifferingFiles(keeping), differing);
}

// An entry cut off by the archive's end is never written, so the window
// never asks to overwrite its file, edited or not.
TEST(DifferingFilesTest, AnEntryCutOffByTheEndIsNotCounted)
{
    Unpacked u({Entry("first", "first"), Entry("edited", std::string(3000, 'e')), Entry("cut", kom::test::SampleBytes(3000, 7))});
    const fs::path data = u.request.outputFolder;
    WriteFile(data / "first", "FIRST");
    // As long as the entry's content, so the size cannot tell them apart and the bytes must
    // decide.
    WriteFile(data / "edited", std::string(3000, 'E'));
    WriteFile(data / "cut", kom::test::SampleBytes(3000, 8));
    EXPECT_EQ(DifferingFiles(u.request), (Names{"first", "edited", "cut"})) << "the whole archive";
    const std::string whole = kom::test::ReadFile(u.request.archive);
    // The 100 bytes are taken from the end, where the stream of the last entry lies. That stream
    // has to be longer than 100 bytes, or the cut would reach into "edited" as well.
    WriteFile(u.request.archive, whole.substr(0, whole.size() - 100));
    EXPECT_EQ(DifferingFiles(u.request), (Names{"first", "edited"}));
    // This must come after the question: it replaces "first" and "edited", which would then no
    // longer differ.
    const ExtractResult result = ExtractKom(u.request);
    ASSERT_EQ(result.damaged.size(), 1u);
    EXPECT_EQ(result.damaged[0].entry, "cut");
    EXPECT_EQ(kom::test::ReadFile(data / "cut"), kom::test::SampleBytes(3000, 8)) << "the cut entry's file is not touched";
}

// An entry whose data does not decode is never written, so its file is not
// one the window asks to overwrite, whatever it holds.
TEST(DifferingFilesTest, AFileOfADamagedEntryIsNotCounted)
{
    const std::string original = kom::test::SampleBytes(3000, 7);
    ArchiveEntry damaged = Entry("damaged", original);
    // The last byte belongs to the check value that ends a zlib stream. The content still
    // decompresses in full, and the damage shows only at the final check.
    damaged.stream.back() = static_cast<char>(damaged.stream.back() ^ 0x01);
    ArchiveEntry edited = damaged;
    edited.name = "edited";
    ScratchFolder scratch;
    ExtractRequest request;
    request.archive = scratch / "data.kom";
    request.outputFolder = scratch / "data";
    WriteFile(request.archive, kom::test::HandMadeArchive({damaged, edited, Entry("changed", "abc")}));
    fs::create_directory(request.outputFolder);
    // One file holds what its entry was made from, the other holds different bytes of the same
    // length. Neither may be named, as neither would be replaced.
    WriteFile(request.outputFolder / "damaged", original);
    WriteFile(request.outputFolder / "edited", kom::test::SampleBytes(3000, 8));
    WriteFile(request.outputFolder / "changed", "abd");
    EXPECT_EQ(DifferingFiles(request), (Names{"changed"}));
    const ExtractResult result = ExtractKom(request);
    EXPECT_EQ(result.replaced, (Names{"changed"}));
    EXPECT_EQ(result.damaged.size(), 2u);
    EXPECT_EQ(kom::test::ReadFile(request.outputFolder / "edited"), kom::test::SampleBytes(3000, 8));
}

TEST(DifferingFilesTest, AFreshOrSameFolderHasNoneAndNothingIsWritten)
{
    Unpacked u({Entry("a.txt", "abc"), Entry("b.txt", std::string(100000, 'b'))});
    EXPECT_EQ(DifferingFiles(u.request), Names{}) << "a plain re-unpack";
    fs::remove_all(u.request.outputFolder);
    // Without a folder there is nothing to replace. Asking must also leave the folder uncreated,
    // which an extraction would not.
    EXPECT_EQ(DifferingFiles(u.request), Names{});
    EXPECT_FALSE(fs::exists(u.request.outputFolder)) << "nothing created";
}

TEST(DifferingFilesTest, OfEntriesThatShareANameTheLastIsCompared)
{
    Unpacked u({Entry("a.txt", "first"), Entry("a.txt", "second")});
    EXPECT_EQ(DifferingFiles(u.request), Names{});
    // These are the bytes of the first entry, yet they differ from "second", which an unpack
    // leaves on disk. The name is listed once although two entries carry it.
    WriteFile(u.request.outputFolder / "a.txt", "first");
    EXPECT_EQ(DifferingFiles(u.request), Names{"a.txt"});
}

TEST(DifferingFilesTest, ASizeTheTableStatesWronglyDoesNotHideADifference)
{
    ArchiveEntry lying = Entry("a.txt", "abc");
    lying.size = "";   // no Size: the file must be read
    Unpacked u({lying});
    // An unusable Size may not count as a difference by itself, so the list is empty while the
    // bytes agree. The "abd" written next has the same length as "abc" and is found by its
    // content.
    EXPECT_EQ(DifferingFiles(u.request), Names{});
    WriteFile(u.request.outputFolder / "a.txt", "abd");
    EXPECT_EQ(DifferingFiles(u.request), Names{"a.txt"});
}

TEST(DifferingFilesTest, AnArchiveThatCannotBeReadIsAnError)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "data");
    WriteFile(scratch / "data.kom", "not an archive");
    ExtractRequest request;
    request.archive = scratch / "data.kom";
    request.outputFolder = scratch / "data";
    // An empty list would tell the caller that nothing is going to be overwritten, so an
    // unreadable archive has to throw instead.
    EXPECT_THROW(DifferingFiles(request), Error);
}

} // namespace
} // namespace kom
