// How a member of a folder is stored by every writer: one deflate below
// kMemberPieces.piecedFrom, pieces from there on.
#include "format/ArchiveIndex.h"
#include "format/PiecedStream.h"
#include "ops/AddKom.h"
#include "ops/MemberCompression.h"
#include "ops/PackKom.h"
#include "ops/UpdateKom.h"
#include "platform/Error.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::IndexOf;
using test::ReadFile;
using test::ScratchFolder;
using test::StreamOf;
using test::WriteFile;

// The limit itself already goes in pieces; a member one byte shorter is still one stream.
const std::size_t kPiecedFrom = static_cast<std::size_t>(kMemberPieces.piecedFrom);

// zlib's own one deflate of the whole file at the default level.
std::string OneStream(const std::string& data)
{
    // compressBound covers the worst case, so the buffer cannot be too small. compress2 takes size
    // as the room there is and returns the length used, which is what the string is then cut to.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(size);
    return out;
}

// zlib's own inflate of a whole stream, trailer checked.
std::string Inflated(const std::string& stream, std::size_t size)
{
    // The spare byte lets a stream that holds one byte too many come back longer than expected, so
    // the caller's comparison fails. It also keeps the buffer from being empty when size is 0.
    std::string out(size + 1, '\0');
    uLongf got = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(stream.data()),
                         static_cast<uLong>(stream.size())),
              Z_OK);
    out.resize(got);
    return out;
}

// A missing name is a failure that does not stop the test: the empty string goes back to the
// caller, and its comparisons still run.
std::string StreamNamed(const std::string& archive, const std::string& name)
{
    const ArchiveIndex index = IndexOf(archive);
    for (const IndexedEntry& entry : index.entries)
        if (entry.name == name)
            return StreamOf(archive, entry);
    ADD_FAILURE() << "no entry " << name;
    return {};
}

// Bytes 64 to 67 of the header hold the table's time, which can differ between two packs of the
// same folder. The archive is taken by value, so the caller's string keeps its bytes.
std::string WithoutTableTime(std::string archive)
{
    archive.replace(64, 4, 4, '\0');
    return archive;
}

// Packs one folder with 1, 2 and 7 threads and compares the later archives with the first. The
// streams are then checked on that first archive only, since the others have been compared with it
// byte for byte.
TEST(MemberCompressionTest, OneStreamBelowTheConstantAndPiecesFromItOnWhateverTheThreads)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "f";
    fs::create_directory(folder);
    const std::string below = test::SampleBytes(kPiecedFrom - 1, 1);
    const std::string at = test::SampleBytes(kPiecedFrom, 2);
    WriteFile(folder / "below", below);
    WriteFile(folder / "at", at);
    WriteFile(folder / "small", test::SampleBytes(5000, 3));
    std::string first;
    for (unsigned threads : {1u, 2u, 7u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        PackKom(scratch.path(), "f", {threads, nullptr});
        const std::string archive = WithoutTableTime(ReadFile(scratch / "f.Kom"));
        // An archive has at least its header, so an empty string can only mean the first round.
        if (first.empty())
            first = archive;
        else
            EXPECT_TRUE(test::SameBytes(archive, first)) << "the bytes depend on the threads";
    }
    EXPECT_TRUE(test::SameBytes(StreamNamed(first, "below"), OneStream(below)));
    EXPECT_TRUE(test::SameBytes(StreamNamed(first, "small"), OneStream(test::SampleBytes(5000, 3))));
    const std::string pieced = StreamNamed(first, "at");
    const std::string one = OneStream(at);
    // Without this check the test would also pass if the member had been deflated in one go. The
    // pieces must still form a single zlib stream, which the next check shows by inflating it with
    // one call.
    EXPECT_FALSE(test::SameBytes(pieced, one)) << "not deflated in pieces";
    EXPECT_TRUE(test::SameBytes(Inflated(pieced, at.size()), at));
    // The pieces cost little: within 0.5 % of one deflate.
    EXPECT_LE(static_cast<double>(pieced.size()), 1.005 * static_cast<double>(one.size()));
}

TEST(MemberCompressionTest, AFolderOfMembersBelowTheConstantPacksToTheBytesItAlwaysDid)
{
    // Sizes around the reads, the spill file's runs and the members that
    // start first; the archive's CRC-32 (table time zeroed) is the one the
    // packer gave before large members went in pieces.
    ScratchFolder scratch;
    const fs::path folder = scratch / "f";
    fs::create_directory(folder);
    const std::size_t sizes[] = {0, 1, 100, 65535, 65536, 65537, (1 << 20) + 1, (4 << 20) + 1, kPiecedFrom - 1};
    // Counting the seed up gives the members different contents.
    std::uint32_t seed = 10;
    for (const std::size_t size : sizes) {
        const fs::path file = folder / ("m" + std::to_string(size));
        WriteFile(file, test::SampleBytes(size, seed++));
        // The table records the files' times, so they must be fixed for the checksum at the end to
        // come out the same on each run.
        test::SetLocalWriteTime(file, 2012, 6, 25, 15, 6, 49);
    }
    PackKom(scratch.path(), "f", {2, nullptr});
    const std::string archive = WithoutTableTime(ReadFile(scratch / "f.Kom"));
    // Comparing member by member first narrows down a failure: if these pass and the checksum
    // below does not, the difference lies in the header, the table or the order of the streams.
    for (const IndexedEntry& entry : IndexOf(archive).entries)
        EXPECT_TRUE(test::SameBytes(StreamOf(archive, entry), OneStream(ReadFile(folder / entry.name)))) << entry.name;
    // A zlib that deflates to other bytes would change this value too, while the comparisons above
    // could still pass.
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(archive.data()), static_cast<uInt>(archive.size())),
              0xd674b526u);
}

TEST(MemberCompressionTest, EveryMemberLongerThanAShortOneStartsFirstLargestFirst)
{
    // The members that start in item order, last, are short ones only: a
    // long one among them would be compressed alone at the end while the
    // other cores wait. Equal sizes keep their item order.
    const std::vector<std::uint64_t> sizes = {100,     10 << 20,         kShortMember, kShortMember + 1,
                                              3 << 20, 0,                200 << 10,    3 << 20,
                                              kPiecedFrom};
    const OrderedSchedule schedule =
        CompressionSchedule(sizes.size(), [&](std::size_t i) { return sizes[i]; }, 4);
    // Item 1 has 10 MiB, item 8 the piece limit, items 4 and 7 both 3 MiB and so in item order,
    // item 6 has 200 KiB and item 3 is one byte over the short limit. Items 0, 2 and 5 are left
    // out: a size of exactly kShortMember still counts as short.
    EXPECT_EQ(schedule.parkedFirst, (std::vector<std::size_t>{1, 8, 4, 7, 6, 3}));
    EXPECT_TRUE(schedule.parkWhenFull);
    EXPECT_EQ(schedule.window, PipelineWindow(4));
}

TEST(MemberCompressionTest, WhatWaitsInMemoryDoesNotGrowWithTheThreads)
{
    // Only short members wait in memory (a longer one is parked), so what
    // the window lets wait is at most its count of short streams, however
    // many threads there are: a few megabytes.
    const auto sizeOf = [](std::size_t i) { return i % 3 == 0 ? kShortMember + 1 : std::uint64_t{4096}; };
    // The thread counts go far past any usual machine, because the bound must come from the
    // schedule and not from how many threads happen to run.
    for (const unsigned threads : {1u, 15u, 64u, 1000u}) {
        const OrderedSchedule schedule = CompressionSchedule(3000, sizeOf, threads);
        // The worst case for one waiting stream: the longest short member, with data that does not
        // compress at all.
        const std::uint64_t longest = compressBound(static_cast<uLong>(kShortMember));
        EXPECT_LE(schedule.window * longest, std::uint64_t{5} << 20) << threads << " threads";
        // With 15 threads the window must be at least 15. From 16 on the demand stops growing,
        // since otherwise 1000 threads would need more memory than the bound above allows.
        EXPECT_GE(schedule.window, std::min<std::size_t>(threads, 16)) << "fewer waiting than threads";
    }
}

// Stores the same file in three ways and on different thread counts: added to an archive, taken in
// by an update, and packed with its folder. The three streams must be equal.
TEST(MemberCompressionTest, UpdateAndAddStoreALargeFileInTheSamePiecesAsPack)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "f";
    fs::create_directory(folder);
    WriteFile(folder / "small", "small");
    PackKom(scratch.path(), "f", {2, nullptr});
    const std::string large = test::SampleBytes(kPiecedFrom + 12345, 4);
    WriteFile(scratch / "large", large);
    // The copies must be made while f.Kom still holds only the small file, because the last pack
    // replaces it.
    fs::copy_file(scratch / "f.Kom", scratch / "added.kom");
    AddKom(scratch / "added.kom", {{scratch / "large", "large"}}, {3, nullptr});
    // The large file enters the folder only after AddKom has read it from outside, so the update
    // finds it as new.
    fs::rename(scratch / "large", folder / "large");
    fs::copy_file(scratch / "f.Kom", scratch / "updated.kom");
    UpdateKom(scratch / "updated.kom", folder, {1, nullptr});
    PackKom(scratch.path(), "f", {2, nullptr});

    const std::string packed = StreamNamed(ReadFile(scratch / "f.Kom"), "large");
    EXPECT_FALSE(test::SameBytes(packed, OneStream(large))) << "not deflated in pieces";
    EXPECT_TRUE(test::SameBytes(Inflated(packed, large.size()), large));
    EXPECT_TRUE(test::SameBytes(StreamNamed(ReadFile(scratch / "added.kom"), "large"), packed)) << "add";
    EXPECT_TRUE(test::SameBytes(StreamNamed(ReadFile(scratch / "updated.kom"), "large"), packed)) << "update";
}

// Sets the stop flag once a given number of bytes has been worked
// through, and counts what was worked through in all.
class StopAfter final : public ProgressObserver {
public:
    // The limit is fixed for the object's life and the flag is not cleared again, so one object
    // serves one run.
    explicit StopAfter(std::uint64_t bytes) : after_(bytes) {}
    void Started(std::size_t, std::uint64_t) override {}
    void Advanced(std::size_t, std::uint64_t) override {}
    void Worked(std::uint64_t bytes) override
    {
        // The sum and the comparison use the result of one atomic addition. When several threads
        // report at once, the one that passes the limit is therefore sure to see it.
        if ((worked += bytes) >= after_)
            stop = true;
    }
    // The options hold only a pointer to this flag, so the observer must outlive the operation.
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> worked{0};

private:
    std::uint64_t after_;
};

TEST(MemberCompressionTest, AStopInsideALargeMemberIsSeenThereAndLeavesTheArchiveAsItWas)
{
    using Run = std::function<void(const ScratchFolder&, const OperationOptions&)>;
    const struct {
        const char* what;
        Run run;
    } writers[] = {
        {"pack", [](const ScratchFolder& s, const OperationOptions& o) { PackKom(s.path(), "f", o); }},
        {"update", [](const ScratchFolder& s, const OperationOptions& o) { UpdateKom(s / "f.Kom", s / "f", o); }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.what);
        ScratchFolder scratch;
        fs::create_directory(scratch / "f");
        WriteFile(scratch / "f" / "small", "small");
        // A first archive with only the small file, so that there is something to lose when the
        // second run is stopped.
        PackKom(scratch.path(), "f");
        const std::string previous = ReadFile(scratch / "f.Kom");
        // Far more than the 2 MiB after which the stop is set. A writer that looked at the flag
        // only between members would read this one to its end.
        const std::size_t size = kPiecedFrom + (8 << 20);
        WriteFile(scratch / "f" / "large", test::SampleBytes(size, 5));

        StopAfter stopper(2 << 20);
        OperationOptions options{2, &stopper};
        options.stop = &stopper.stop;
        try {
            writer.run(scratch, options);
            ADD_FAILURE() << "not stopped";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find("interrupted"), std::string::npos) << error.what();
        }
        // Some work past the limit is allowed, as threads finish what they have in hand, but not
        // the whole member.
        EXPECT_LT(stopper.worked.load(), size) << "the whole member was read before the stop was seen";
        EXPECT_EQ(ReadFile(scratch / "f.Kom"), previous);
        // No temporary file may stay beside the folder and its archive after the interruption.
        EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"f", "f.Kom"}));
    }
}

} // namespace
} // namespace kom
