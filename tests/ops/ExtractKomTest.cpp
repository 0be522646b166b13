/*
 * Runs extraction over small archives built by hand in a scratch folder and checks the files left
 * on disk along with the lists and counts in the result. A typical test writes x.kom, fills in a
 * request through a shared helper, extracts into "out" and then reads that folder back.
 * DifferingFiles is held to the same requests, because it must name the files that a keeping
 * extraction leaves alone and a plain one replaces. Several tests repeat a case with different
 * thread counts, where the results must not depend on which entry finishes first. File event hooks
 * and a progress observer step into a running extraction, so they have to be set up before it
 * starts.
 */
#include "ops/DifferingFiles.h"
#include "ops/ExtractKom.h"
#include "ops/PackKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/Utf8Path.h"
#include "support/FileEvents.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::ArchiveEntry;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;
using test::ZlibStream;

// The test must write x.kom into the scratch folder before it extracts. The "out" folder need not
// exist. With no patterns given, the request stands for all entries.
ExtractRequest Request(const ScratchFolder& scratch, std::vector<std::string> patterns = {})
{
    ExtractRequest request;
    request.archive = scratch / "x.kom";
    request.outputFolder = scratch / "out";
    request.patterns = std::move(patterns);
    return request;
}

TEST(ExtractKomTest, WritesTheChosenEntriesAndNamesPatternsThatChoseNone)
{
    ScratchFolder scratch;
    // The names are picked to collide under pattern rules: read as a pattern, "x[1].dat" would
    // match x1.dat, so having both in the table shows which reading won.
    WriteFile(scratch / "x.kom", test::HandMadeArchive({{"a.txt", ZlibStream("a")},
                                                         {"init.lua", ZlibStream("init")},
                                                         {"ui.lua", ZlibStream("ui")},
                                                         {"x[1].dat", ZlibStream("x")},
                                                         {"x1.dat", ZlibStream("x1")},
                                                         {"y1.dat", ZlibStream("y1")}}));
    const ExtractResult result = ExtractKom(
        Request(scratch, {"*.lua", "nothing*", "a.txt", "x[1].dat", "*.lua", "y[1].dat", "z[1].dat"}), {2, nullptr});
    // "x[1].dat" is an entry's name: it chooses that entry, and not x1.dat
    // as the pattern would; "y[1].dat" names no entry and is a pattern.
    EXPECT_EQ(test::FolderNames(scratch / "out"),
              (std::vector<std::string>{"a.txt", "init.lua", "ui.lua", "x[1].dat", "y1.dat"}));
    EXPECT_EQ(ReadFile(scratch / "out" / "ui.lua"), "ui");
    EXPECT_EQ(ReadFile(scratch / "out" / "x[1].dat"), "x");
    // "*.lua" was given twice, yet init.lua and ui.lua count once each: a.txt, the two .lua files,
    // x[1].dat and y1.dat make five.
    EXPECT_EQ(result.written, 5u);
    // Patterns that chose nothing come back in the order they were given. "z[1].dat" is among them
    // because neither an entry of that name nor a z1.dat exists.
    EXPECT_EQ(result.unmatched, (std::vector<std::string>{"nothing*", "z[1].dat"}));
    EXPECT_TRUE(result.damaged.empty());

    // Nothing chosen: no folder made, however deep.
    ExtractRequest nothing = Request(scratch, {"z*", "A.TXT"});
    // Both levels are missing, so checking for "new" alone shows that neither was made.
    nothing.outputFolder = scratch / "new" / "deeper";
    // Set outright, so that "A.TXT" misses a.txt here and the later run differs from this one in
    // nothing but this flag.
    nothing.ignoreCase = false;
    const ExtractResult none = ExtractKom(nothing);
    EXPECT_EQ(none.unmatched, (std::vector<std::string>{"z*", "A.TXT"}));
    EXPECT_EQ(none.written, 0u);
    EXPECT_FALSE(fs::exists(scratch / "new"));

    // Ignoring letter case, the same name chooses a.txt.
    nothing.ignoreCase = true;
    const ExtractResult some = ExtractKom(nothing);
    EXPECT_EQ(some.unmatched, std::vector<std::string>{"z*"});
    EXPECT_EQ(test::FolderNames(scratch / "new" / "deeper"), std::vector<std::string>{"a.txt"});
}

TEST(ExtractKomTest, EveryEntryWhenNoneIsNamed)
{
    ScratchFolder scratch;
    fs::copy_file(test::TestData("basic.kom"), scratch / "x.kom");
    const ExtractResult result = ExtractKom(Request(scratch));
    // The loop below walks only the expected names and would not notice an extra entry; the count
    // catches that.
    EXPECT_EQ(result.written, 3u);
    for (const std::string& name : test::FolderNames(test::TestData("expected/basic")))
        EXPECT_EQ(ReadFile(scratch / "out" / name), ReadFile(test::TestData("expected/basic") / name)) << name;
}

TEST(ExtractKomTest, DamagedEntriesAreListedAndTheRestWritten)
{
    ScratchFolder scratch;
    std::string bad = ZlibStream(test::SampleBytes(50000, 9));
    // Flips one bit in the middle of the compressed data, well past the zlib header, so the stream
    // begins well and the damage shows only once decoding is under way.
    bad[bad.size() / 2] ^= 0x40;
    WriteFile(scratch / "x.kom", test::HandMadeArchive({{"one", ZlibStream("1")},
                                                         {"bad", bad},
                                                         {"two", ZlibStream("2")},
                                                         {"notzlib", "not a zlib stream at all"}}));
    const ExtractResult result = ExtractKom(Request(scratch), {3, nullptr});
    // The whole folder is compared, so a partly written "bad" or a leftover temporary file would
    // fail here too.
    EXPECT_EQ(test::FolderNames(scratch / "out"), (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(result.damaged.size(), 2u);
    // Damaged entries are listed in table order, though three threads may meet them in another.
    EXPECT_EQ(result.damaged[0].entry, "bad");
    EXPECT_EQ(result.damaged[1].entry, "notzlib");
    EXPECT_EQ(result.written, 2u);
}

TEST(ExtractKomTest, KeepLeavesExistingFilesAsTheyAre)
{
    ScratchFolder scratch;
    WriteFile(scratch / "x.kom", test::HandMadeArchive({{"edited.txt", ZlibStream("from the archive")},
                                                         {"new.txt", ZlibStream("new")}}));
    fs::create_directory(scratch / "out");
    WriteFile(scratch / "out" / "edited.txt", "the user's edit");

    ExtractRequest request = Request(scratch);
    request.keepExisting = true;
    const ExtractResult kept = ExtractKom(request);
    EXPECT_EQ(ReadFile(scratch / "out" / "edited.txt"), "the user's edit");
    EXPECT_EQ(ReadFile(scratch / "out" / "new.txt"), "new");
    EXPECT_EQ(kept.kept, std::vector<std::string>{"edited.txt"});
    EXPECT_EQ(kept.written, 1u);
    // The exact list also shows that keeping a file leaves no temporary file beside it.
    EXPECT_EQ(test::FolderNames(scratch / "out"), (std::vector<std::string>{"edited.txt", "new.txt"}));

    // Without it, the archive's bytes win.
    const ExtractResult replaced = ExtractKom(Request(scratch));
    EXPECT_EQ(ReadFile(scratch / "out" / "edited.txt"), "from the archive");
    EXPECT_TRUE(replaced.kept.empty());
}

TEST(ExtractKomTest, AKeptFileOfADamagedEntryIsKeptAndNotCalledDamaged)
{
    // Nothing is written for the entry, so its damage costs nothing; its
    // data matches no file, so the kept file is named.
    ScratchFolder scratch;
    // These bytes cannot be decoded at all, so a keeping run that decoded the entry in order to
    // write it would have to report damage.
    WriteFile(scratch / "x.kom", test::HandMadeArchive({{"mine", "not a zlib stream"}}));
    fs::create_directory(scratch / "out");
    WriteFile(scratch / "out" / "mine", "kept");
    ExtractRequest request = Request(scratch);
    request.keepExisting = true;
    const ExtractResult result = ExtractKom(request);
    EXPECT_EQ(result.kept, std::vector<std::string>{"mine"});
    EXPECT_TRUE(result.damaged.empty());
    EXPECT_EQ(ReadFile(scratch / "out" / "mine"), "kept");
}

// Gives the time as local calendar fields, the form the expected dates are written in, so the
// comparison does not depend on the machine's time zone.
LocalDateTime LastWrite(const fs::path& path)
{
    return ToLocalTime(LastWriteSeconds(path));
}

TEST(ExtractKomTest, TimesComeFromFileTime)
{
    ScratchFolder scratch;
    // FileTime is hexadecimal text with a packed DOS date in the upper half and the time in the
    // lower. In 40d978d8, 40d9 gives 32 years after 1980, month 6, day 25, and 78d8 gives 15
    // hours, 6 minutes and 24 two-second steps. The date in 41b90000 has month 13, which is well
    // formed as a number but no date. A summer and a winter date together would expose a daylight
    // saving shift applied to both alike.
    WriteFile(scratch / "x.kom",
              test::HandMadeArchive({{"dated", ZlibStream("d"), "", "1", "", "40d978d8"},     // 2012-06-25 15:06:48
                                     {"winter", ZlibStream("w"), "", "1", "", "3c2b6000"},    // 2010-01-11 12:00:00
                                     {"nonsense", ZlibStream("n"), "", "1", "", "xyz"},
                                     {"month13", ZlibStream("m"), "", "1", "", "41b90000"}}));
    ExtractRequest request = Request(scratch);
    request.setTimes = true;
    // The time of writing lies between these two files' times, as the same
    // file system keeps them.
    WriteFile(scratch / "before", "");
    const ExtractResult result = ExtractKom(request);
    WriteFile(scratch / "after", "");
    // Both bounds are inclusive, because a file system with coarse times can give all three files
    // the same one.
    const auto writtenMeanwhile = [&](const fs::path& file) {
        const auto time = LastWriteSeconds(file);
        return LastWriteSeconds(scratch / "before") <= time && time <= LastWriteSeconds(scratch / "after");
    };

    const LocalDateTime dated = LastWrite(scratch / "out" / "dated");
    EXPECT_EQ((std::vector<int>{dated.year, dated.month, dated.day, dated.hour, dated.minute, dated.second}),
              (std::vector<int>{2012, 6, 25, 15, 6, 48}));
    const LocalDateTime winter = LastWrite(scratch / "out" / "winter");
    EXPECT_EQ((std::vector<int>{winter.year, winter.month, winter.day, winter.hour, winter.minute, winter.second}),
              (std::vector<int>{2010, 1, 11, 12, 0, 0}));
    // A FileTime that names no time leaves the time of writing, with a warning.
    EXPECT_TRUE(writtenMeanwhile(scratch / "out" / "nonsense"));
    EXPECT_TRUE(writtenMeanwhile(scratch / "out" / "month13"));
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[0].entry, "nonsense");
    EXPECT_EQ(result.warnings[1].entry, "month13");
    // A time that cannot be used costs a warning and not the file, so all four entries count as
    // written.
    EXPECT_EQ(result.written, 4u);

    // Without the option every file has the time it was written.
    fs::remove_all(scratch / "out");
    // Written anew, since the old marker would leave the interval open to times from the first
    // run.
    WriteFile(scratch / "before", "");
    ExtractKom(Request(scratch));
    WriteFile(scratch / "after", "");
    // "dated" has a usable FileTime, so a time from this run shows that the option decides and not
    // the fallback for bad values.
    EXPECT_TRUE(writtenMeanwhile(scratch / "out" / "dated"));
}

TEST(ExtractKomTest, PackAfterExtractWithTimesGivesTheSameArchive)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "src");
    for (int i = 0; i < 5; ++i) {
        const fs::path file = scratch / "src" / ("file" + std::to_string(i) + ".bin");
        // Sizes run from 1000 to 29000 bytes in steps of 7000, with a different seed each, so
        // entries swapped on the way would change the archive.
        WriteFile(file, test::SampleBytes(1000 + 7000 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(i)));
        // File 0 gets 2001-01-02 03:04:05 and file 4 gets 2005-05-06 07:08:09. The odd seconds
        // matter: FileTime counts in steps of two, so the time set by extraction must pack to the
        // same value again.
        test::SetLocalWriteTime(file, 2001 + i, 1 + i, 2 + i, 3 + i, 4 + i, 5 + i);
    }
    PackKom(scratch.path(), "src");
    const std::string first = ReadFile(scratch / "src.Kom");

    fs::create_directory(scratch / "again");
    ExtractRequest request;
    request.archive = scratch / "src.Kom";
    request.outputFolder = scratch / "again";
    // Without the stored times the files would carry the time of extraction, and the second
    // archive's table would differ from the first.
    request.setTimes = true;
    ExtractKom(request);
    PackKom(scratch.path(), "again");
    std::string second = ReadFile(scratch / "again.Kom");
    // Checked first and fatally, so that the four bytes replaced next lie at the same place in two
    // archives of equal length.
    ASSERT_EQ(second.size(), first.size());
    second.replace(64, 4, first.substr(64, 4)); // the table time is the time of packing
    // Compared as a plain truth value, so that a failure does not print two binary archives.
    EXPECT_TRUE(second == first);
}

TEST(ExtractKomTest, TheArchiveIsNeverReplacedByOneOfItsEntries)
{
    ScratchFolder scratch;
    const std::string archive = test::HandMadeArchive({{"x.kom", ZlibStream("an entry")}, {"b", ZlibStream("b")}});
    WriteFile(scratch / "x.kom", archive);
    ExtractRequest request = Request(scratch);
    // This gives the entry "x.kom" the very path of the archive being read, so writing it would
    // destroy the source of the entries still to come.
    request.outputFolder = scratch.path(); // extracting beside the archive
    const ExtractResult result = ExtractKom(request);
    EXPECT_EQ(ReadFile(scratch / "x.kom"), archive);
    EXPECT_EQ(ReadFile(scratch / "b"), "b");
    // The refused entry is reported in the same list as damaged ones, and "b" after it is still
    // written.
    ASSERT_EQ(result.damaged.size(), 1u);
    EXPECT_EQ(result.damaged[0].entry, "x.kom");
}

TEST(ExtractKomTest, ABadTableWritesNothing)
{
    ScratchFolder scratch;
    WriteFile(scratch / "x.kom", test::HandMadeArchive({{"a", ZlibStream("a")}, {"../b", ZlibStream("b")}}));
    // Only "a" is asked for, and it is sound, but the name "../b" leads out of the folder and
    // condemns the whole table. The check comes before the choice of entries and before the output
    // folder is made.
    EXPECT_THROW(ExtractKom(Request(scratch, {"a"})), Error);
    EXPECT_FALSE(fs::exists(scratch / "out"));
}

TEST(ExtractKomTest, KeepNeverReplacesAFileThatAppearsAfterTheCheck)
{
    // The check for an existing file comes before the entry is decoded. A
    // file that another program makes after it is still never replaced:
    // the written file takes the name only where there is none.
    ScratchFolder scratch;
    WriteFile(scratch / "x.kom", test::HandMadeArchive({{"late.txt", ZlibStream("from the archive")},
                                                         {"new.txt", ZlibStream("new")}}));
    ExtractRequest request = Request(scratch);
    request.keepExisting = true;
    test::FileEvents files;
    // The hook runs when the decoded file is about to take its final name, which is later than the
    // check for an existing file. Making late.txt here therefore hits the gap between the two.
    files.beforeCommit = [](const fs::path& target) {
        if (target.filename() == "late.txt")
            WriteFile(target, "made meanwhile");
    };
    const ExtractResult result = ExtractKom(request, {1, nullptr});
    EXPECT_EQ(ReadFile(scratch / "out" / "late.txt"), "made meanwhile");
    EXPECT_EQ(ReadFile(scratch / "out" / "new.txt"), "new");
    // The file that came late is reported just like one that was there from the start, and is not
    // counted as written.
    EXPECT_EQ(result.kept, std::vector<std::string>{"late.txt"});
    EXPECT_EQ(result.written, 1u);
    // The decoded bytes that found their name taken must not stay behind under a temporary name.
    EXPECT_EQ(test::FolderNames(scratch / "out"), (std::vector<std::string>{"late.txt", "new.txt"}));
}

// Every file written takes a new file's usual mode (not the owner-only
// mode it was written under), with -k too, and the folder is synced after
// the last rename: a power cut then keeps every file reported written.
TEST(ExtractKomTest, EveryFileWrittenHasItsUsualModeAndItsNameOnTheDevice)
{
    for (const bool keep : {false, true}) {
        ScratchFolder scratch;
        WriteFile(scratch / "x.kom", test::HandMadeArchive({{"a.txt", ZlibStream("a")}, {"b.txt", ZlibStream("b")}}));
        ExtractRequest request = Request(scratch);
        request.keepExisting = keep;
        // Made anew in each round and before the extraction, so the recorded events belong to this
        // run alone.
        test::FileEvents files;
        // One thread keeps the events in a single order, which the check on the last event relies
        // on.
        EXPECT_EQ(ExtractKom(request, {1, nullptr}).written, 2u);
        const std::vector<std::string> events = files.Events();
        for (const char* name : {"a.txt", "b.txt"}) {
            const fs::path target = scratch / "out" / name;
            // The suffix " as new" marks a commit that takes the name only if it is free. Keeping
            // must use that kind, and a plain extraction the replacing kind.
            const std::string committing = "committing " + target.string() + (keep ? " as new" : "");
            EXPECT_NE(std::find(events.begin(), events.end(), committing), events.end())
                << testing::PrintToString(events);
#ifndef _WIN32
            // The mask can be read only by setting it, so it is set to 0 and put back at once.
            // With a mask of 022 the expected mode is 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            EXPECT_EQ(static_cast<mode_t>(fs::status(target).permissions()), 0666 & ~mask) << name << keep;
#endif
        }
        ASSERT_FALSE(events.empty());
        // The sync has to follow the last rename: one done earlier would not cover names given
        // after it.
        EXPECT_EQ(events.back(), "folder synced " + (scratch / "out").string()) << testing::PrintToString(events);
    }
}

// Asks the operation to stop as soon as the first bytes are read, and
// counts the reads that follow.
class StopAtFirstRead final : public ProgressObserver {
public:
    // Holds only a reference: the flag must outlive the observer and be the same one that is
    // handed to the extraction, or the request would reach nobody.
    explicit StopAtFirstRead(std::atomic<bool>& stop) : stop_(stop) {}
    void Started(std::size_t, std::uint64_t) override {}
    void Advanced(std::size_t, std::uint64_t) override {}
    void Worked(std::uint64_t) override
    {
        // exchange returns the old value, so the first call finds false, raises the flag and is
        // not counted. Each later call finds true and adds one.
        if (stop_.exchange(true))
            ++readsAfterStop;
    }
    std::atomic<int> readsAfterStop{0};

private:
    std::atomic<bool>& stop_;
};

TEST(ExtractKomTest, AStopRequestEndsTheEntryBeingWritten)
{
    // One entry of many pieces: the stop is seen within it, not after it.
    // Without a Size it is streamed; with one it may be decoded in one call
    // into its mapped file (MappedDecoding.h), the stop seen right after
    // that call: either way the file is never committed.
    const std::string content = test::SampleBytes(16 << 20, 5);
    const std::string stream = ZlibStream(content);
    // The limit below is two further reports, which means something only if an unstopped run would
    // make many more. The stream must therefore exceed 1 MiB, or sixteen pieces of 64 KiB.
    ASSERT_GT(stream.size(), 16u * 65536) << "too few pieces to show where the stop was seen";
    // "0" leads to streaming, while the true size, "16777216", allows decoding in one call, so
    // both ways of writing are stopped.
    for (const std::string size : {std::string("0"), std::to_string(content.size())}) {
        SCOPED_TRACE("Size " + size);
        ScratchFolder scratch;
        WriteFile(scratch / "x.kom", test::HandMadeArchive({{"big.bin", stream, "", size}}));
        std::atomic<bool> stop{false};
        StopAtFirstRead stopper(stop);
        try {
            // The observer raises the flag and the extraction polls it. Should the call return
            // normally, the line after it reports the failure.
            ExtractKom(Request(scratch), {1, &stopper, &stop});
            ADD_FAILURE() << "the extraction was not stopped";
        } catch (const Error& error) {
            // Tells the stop apart from other errors, which would also end the call early.
            EXPECT_EQ(error.reason(), "interrupted");
        }
        // The piece being decoded, and the count of the rest as worked on the
        // way out; never the rest of the entry.
        EXPECT_LE(stopper.readsAfterStop.load(), 2);
        // Neither the entry's name nor a temporary file may remain after the stop.
        EXPECT_EQ(test::FolderNames(scratch / "out"), std::vector<std::string>{});
    }
}

// An entry as the packer stores it: with its Size, so that a file of
// another size differs without being read.
ArchiveEntry Sized(const std::string& name, const std::string& content)
{
    // The size is the decimal length of the decoded content, not of the stream: "unchanged" gives
    // "9". The empty third field is the checksum text, left to the archive builder.
    return {name, ZlibStream(content), "", std::to_string(content.size())};
}

TEST(ExtractKomTest, KeepNamesAndPlainExtractCountsOnlyFilesWhoseBytesDiffer)
{
    ScratchFolder scratch;
    WriteFile(scratch / "x.kom", test::HandMadeArchive({Sized("same.txt", "unchanged"),
                                                         Sized("longer.txt", "original"),
                                                         Sized("sameSize.txt", "abcd"),
                                                         Sized("new.txt", "new")}));
    // The four entries cover the cases: equal bytes; 20 bytes against 8, where the size alone
    // tells; 4 against 4 with a different last byte, where the contents must be compared; and
    // new.txt, which is not on disk.
    const auto edit = [&] {
        fs::create_directories(scratch / "out");
        WriteFile(scratch / "out" / "same.txt", "unchanged");
        WriteFile(scratch / "out" / "longer.txt", "original and an edit");
        WriteFile(scratch / "out" / "sameSize.txt", "abce");
    };
    const std::vector<std::string> edited = {"longer.txt", "sameSize.txt"};
    for (const unsigned threads : {1u, 3u}) {
        // The round before ended with the archive's own bytes in the folder, so the edits have to
        // be made afresh for the next thread count.
        fs::remove_all(scratch / "out");
        edit();
        ExtractRequest request = Request(scratch);
        request.keepExisting = true;
        // Asked before the extraction on the same request, so its answer must foretell the list
        // that the keeping run then gives.
        EXPECT_EQ(DifferingFiles(request), edited);
        const ExtractResult kept = ExtractKom(request, {threads, nullptr});
        EXPECT_EQ(kept.kept, edited) << threads;
        // Only new.txt was missing. same.txt is neither written nor named, because its bytes
        // already match.
        EXPECT_EQ(kept.written, 1u);
        EXPECT_TRUE(kept.replaced.empty());
        EXPECT_EQ(ReadFile(scratch / "out" / "sameSize.txt"), "abce");
        // A second unpack of a folder that did not change names the same files.
        EXPECT_EQ(ExtractKom(request, {threads, nullptr}).kept, edited);

        const ExtractResult replaced = ExtractKom(Request(scratch), {threads, nullptr});
        EXPECT_EQ(replaced.replaced, edited) << threads;
        // All four are written, same.txt and new.txt included; "replaced" is the narrower list of
        // files whose old bytes differed and were lost.
        EXPECT_EQ(replaced.written, 4u);
        EXPECT_EQ(ReadFile(scratch / "out" / "sameSize.txt"), "abcd");
        // Now the folder matches the archive: nothing differs, nothing is named.
        EXPECT_TRUE(DifferingFiles(request).empty());
        EXPECT_TRUE(ExtractKom(request, {threads, nullptr}).kept.empty());
        EXPECT_TRUE(ExtractKom(Request(scratch), {threads, nullptr}).replaced.empty());
    }
}

TEST(ExtractKomTest, DifferingFilesWritesNothingAndFollowsTheChoice)
{
    ScratchFolder scratch;
    // a.txt is in the table twice with different contents, so the comparison must use the entry
    // that an extraction would leave on disk. Compared with the first one, the matching file below
    // would wrongly be named.
    WriteFile(scratch / "x.kom", test::HandMadeArchive({Sized("a.txt", "first a"),
                                                         Sized("b.txt", "b"),
                                                         Sized("a.txt", "second a"),
                                                         Sized("c.lua", "c")}));
    // No folder: no file differs, and none is made.
    EXPECT_TRUE(DifferingFiles(Request(scratch)).empty());
    EXPECT_FALSE(fs::exists(scratch / "out"));

    fs::create_directory(scratch / "out");
    WriteFile(scratch / "out" / "a.txt", "second a"); // what the last a.txt writes
    WriteFile(scratch / "out" / "b.txt", "edited");
    WriteFile(scratch / "out" / "c.lua", "edited");
    WriteFile(scratch / "out" / "mine", "not in the archive");
    // Takes names and contents together, so a file changed, added or removed by the comparison
    // would show.
    const auto before = [&] {
        std::vector<std::string> contents;
        for (const std::string& name : test::FolderNames(scratch / "out"))
            contents.push_back(name + "=" + ReadFile(scratch / "out" / name));
        return contents;
    };
    const std::vector<std::string> untouched = before();
    // "mine" is absent because no entry has that name, and a.txt because it equals its last entry.
    EXPECT_EQ(DifferingFiles(Request(scratch), {2, nullptr}), (std::vector<std::string>{"b.txt", "c.lua"}));
    EXPECT_EQ(DifferingFiles(Request(scratch, {"*.lua"})), std::vector<std::string>{"c.lua"});
    EXPECT_EQ(before(), untouched);

    // Raised before the call, so the comparison must look at the flag even when no observer is
    // given.
    const std::atomic<bool> stop{true};
    EXPECT_THROW(DifferingFiles(Request(scratch), {1, nullptr, &stop}), Error);
}

TEST(ExtractKomTest, NamesTheFileSystemRefusesAreDamagedEntriesOnAnyThreadCount)
{
    ScratchFolder scratch;
    const std::string longName = std::string(300, 'n') + ".txt"; // past the 255 bytes or units of a name
    WriteFile(scratch / "x.kom", test::HandMadeArchive({{"a", ZlibStream(test::SampleBytes(70000, 1))},
                                                         {longName, ZlibStream("long")},
                                                         {"dir", ZlibStream("in the way")},
                                                         {"z", ZlibStream(test::SampleBytes(90000, 2))}}));
    for (const unsigned threads : {1u, 2u, 4u}) {
        fs::remove_all(scratch / "out");
        // A folder that is not empty stands where the entry "dir" should go. No file can be
        // renamed over it, and its contents must survive.
        fs::create_directories(scratch / "out" / "dir" / "inside");
        const ExtractResult result = ExtractKom(Request(scratch), {threads, nullptr});
        // "z" comes after both refused entries in the table, so finding it shows that a refusal
        // does not end the run.
        EXPECT_EQ(test::FolderNames(scratch / "out"), (std::vector<std::string>{"a", "dir", "z"})) << threads;
        EXPECT_EQ(ReadFile(scratch / "out" / "z"), test::SampleBytes(90000, 2));
        EXPECT_EQ(result.written, 2u);
        ASSERT_EQ(result.damaged.size(), 2u) << threads;
        // Table order again, whichever thread met its refusal first.
        EXPECT_EQ(result.damaged[0].entry, longName);
        EXPECT_EQ(result.damaged[1].entry, "dir");
        EXPECT_TRUE(fs::is_directory(scratch / "out" / "dir" / "inside"));
    }
}

TEST(ExtractKomTest, ACutOffArchiveGivesEveryEntryWhoseDataIsWhole)
{
    ScratchFolder scratch;
    const std::string whole = test::HandMadeArchive({Sized("one", "1"),
                                                     {"two", ZlibStream(test::SampleBytes(5000, 3))},
                                                     {"three", ZlibStream(test::SampleBytes(60, 4))},
                                                     {"four", ZlibStream(test::SampleBytes(60, 5))}});
    // The last 100 bytes are missing: four lies wholly, three partly past the end.
    WriteFile(scratch / "x.kom", whole.substr(0, whole.size() - 100));
    for (const unsigned threads : {1u, 4u}) {
        fs::remove_all(scratch / "out");
        const ExtractResult result = ExtractKom(Request(scratch), {threads, nullptr});
        EXPECT_EQ(test::FolderNames(scratch / "out"), (std::vector<std::string>{"one", "two"}));
        EXPECT_EQ(ReadFile(scratch / "out" / "two"), test::SampleBytes(5000, 3));
        ASSERT_EQ(result.damaged.size(), 2u);
        EXPECT_EQ(result.damaged[0].entry, "three");
        EXPECT_EQ(result.damaged[1].entry, "four");
        EXPECT_NE(result.damaged[0].reason.find("runs past the end of the file"), std::string::npos)
            << result.damaged[0].reason;
        // "lost" separates data that the file no longer holds from data that is present but does
        // not decode.
        EXPECT_TRUE(result.damaged[0].lost && result.damaged[1].lost);
        ASSERT_TRUE(result.cutOff.has_value());
        EXPECT_EQ(result.cutOff->fileSize, whole.size() - 100);
        // The length needed is worked out from the table, which is still whole, and so equals the
        // size before the cut.
        EXPECT_EQ(result.cutOff->needed, whole.size());
        EXPECT_EQ(result.cutOff->lost, 2u);
    }
    // Chosen entries: only those asked for count as lost; none asked, none lost.
    ExtractRequest some = Request(scratch);
    some.patterns = {"t*"};
    // "t*" chooses two and three, of which only three is cut off; four is lost as well but was not
    // asked for.
    EXPECT_EQ(ExtractKom(some, {1, nullptr}).cutOff->lost, 1u);
    some.patterns = {"one", "two"};
    const ExtractResult whole2 = ExtractKom(some, {1, nullptr});
    EXPECT_TRUE(whole2.damaged.empty());
    // The archive is as short as before, but nothing chosen reaches past its end, so no cut is
    // reported.
    EXPECT_FALSE(whole2.cutOff.has_value());
}

// The folder's answer decides: entries whose names are one file there are
// one file, the last in the table wins on any thread count, and each one
// it replaces is named.
TEST(ExtractKomTest, NamesEqualButForCaseAreOneFileWhereTheFolderMergesCase)
{
    ScratchFolder scratch;
    // Sizes that make the earlier entries the slower ones to write.
    WriteFile(scratch / "x.kom",
              test::HandMadeArchive({{"A.txt", ZlibStream("first-A" + test::SampleBytes(200000, 1))},
                                     {"\u00C4.txt", ZlibStream("first-AUML" + test::SampleBytes(200000, 2))},
                                     {"b", ZlibStream("b")},
                                     {"a.txt", ZlibStream("second-a")},
                                     {"\u00E4.txt", ZlibStream("second-auml")}}));
    std::vector<fs::path> asked;
    for (const unsigned threads : {1u, 2u, 4u}) {
        fs::remove_all(scratch / "out");
        ExtractRequest request = Request(scratch);
        // Stands in for the probe of the real folder, so the merging rule is tested even on a file
        // system that keeps the names apart.
        request.mergesCase = [&](const fs::path& folder) {
            asked.push_back(folder);
            return true;
        };
        const ExtractResult result = ExtractKom(request, {threads, nullptr});
        EXPECT_EQ(ReadFile(scratch / "out" / "a.txt"), "second-a") << threads;
        // The name is UTF-8, and on Windows a plain narrow string would be read in another code
        // page, hence the conversion.
        EXPECT_EQ(ReadFile(scratch / "out" / PathFromUtf8("\u00E4.txt")), "second-auml") << threads;
        // Five entries make three files, since A.txt and the upper-case umlaut name give way to
        // later ones.
        EXPECT_EQ(result.written, 3u);
        ASSERT_EQ(result.warnings.size(), 2u);
        EXPECT_EQ(result.warnings[0].entry, "A.txt");
        EXPECT_EQ(result.warnings[0].what, "not written: its name is the same file as a.txt in this folder");
        // This pair differs in case outside ASCII, so folding only the letters A to Z would miss
        // it.
        EXPECT_EQ(result.warnings[1].entry, "\u00C4.txt");
        EXPECT_EQ(result.warnings[1].what, "not written: its name is the same file as \u00E4.txt in this folder");
#ifndef _WIN32
        // On a folder that keeps case apart, an earlier entry written in spite of the rule would
        // remain as a file of its own and show up here.
        EXPECT_EQ(test::FolderNames(scratch / "out"), (std::vector<std::string>{"a.txt", "b", "\u00E4.txt"}));
#endif
    }
    // One question for each of the three extractions, about the output folder itself, and not one
    // for each entry or thread.
    EXPECT_EQ(asked, std::vector<fs::path>(3, scratch / "out"));
}

#ifdef _WIN32
// On Windows every folder merges case: the real answer, no fake.
TEST(ExtractKomTest, NamesEqualButForCaseAreOneFileOnWindows)
{
    ScratchFolder scratch;
    WriteFile(scratch / "x.kom", test::HandMadeArchive({{"\u00C4.txt", ZlibStream("first-AUML")},
                                                         {"\u00E4.txt", ZlibStream("second-auml")},
                                                         {"A.txt", ZlibStream("first-A")},
                                                         {"a.txt", ZlibStream("second-a")}}));
    // No answer is supplied in the request, so the extraction has to find out for itself how the
    // folder treats case.
    const ExtractResult result = ExtractKom(Request(scratch), {4, nullptr});
    EXPECT_EQ(ReadFile(scratch / "out" / "a.txt"), "second-a");
    EXPECT_EQ(ReadFile(scratch / "out" / PathFromUtf8("\u00E4.txt")), "second-auml");
    EXPECT_EQ(test::FolderNames(scratch / "out").size(), 2u);
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[0].entry, "\u00C4.txt");
    EXPECT_EQ(result.warnings[1].entry, "A.txt");
}
#else
TEST(ExtractKomTest, NamesEqualButForCaseAreTwoFilesWhereTheFolderKeepsThemApart)
{
    ScratchFolder scratch;
    // The first two names differ only in case and the last two are identical, so one run covers
    // names that must stay apart and names that cannot.
    WriteFile(scratch / "x.kom", test::HandMadeArchive({{"A.txt", ZlibStream("first-A")},
                                                         {"a.txt", ZlibStream("second-a")},
                                                         {"a.txt", ZlibStream("third-a")}}));
    ExtractRequest request = Request(scratch);
    // With this answer A.txt and a.txt are separate targets, and only the repeated a.txt has an
    // earlier entry to give up.
    request.mergesCase = [](const fs::path&) { return false; };
    const ExtractResult result = ExtractKom(request);
    EXPECT_EQ(ReadFile(scratch / "out" / "A.txt"), "first-A");
    EXPECT_EQ(ReadFile(scratch / "out" / "a.txt"), "third-a");
    // The exact duplicate is still one file, and is named.
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].entry, "a.txt");
}
#endif

TEST(ExtractKomTest, ThePlainFolderProbeFindsAFolderThatKeepsCaseApartAndLeavesNothing)
{
    ScratchFolder scratch;
#ifdef _WIN32
    EXPECT_TRUE(FolderMergesCase(scratch.path()));
#else
    // The test machine's scratch folder keeps names apart, as Linux folders do.
    EXPECT_FALSE(FolderMergesCase(scratch.path()));
    // A folder that does not exist gives false, without an error.
    EXPECT_FALSE(FolderMergesCase(scratch / "missing"));
#endif
    // The probe must remove whatever it made to find its answer, and must not have created the
    // missing folder.
    EXPECT_TRUE(test::FolderNames(scratch.path()).empty());
}

} // namespace
} // namespace kom
