// Byte progress of pack and unpack: reported as the bytes are worked
// through, inside large members too, and adding up to the total announced.
#include "ops/PackKom.h"
#include "ops/UnpackKom.h"
#include "ops/VerifyKom.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::WriteFile;

// The fixed seed gives the same bytes on each run. The low eight bits of each generator value are
// kept, which leaves deflate nothing to shorten, so the stream of such a member is about as long
// as the member itself.
std::string RandomBytes(std::size_t size)
{
    std::mt19937 random(11);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

class ByteRecorder final : public ProgressObserver {
public:
    void Started(std::size_t, std::uint64_t totalBytes) override { total = totalBytes; }
    void Advanced(std::size_t, std::uint64_t) override {}
    // The lock keeps reports arriving from two threads at once from corrupting the vector. Sum and
    // Largest read it without the lock, so call them only after the operation has returned.
    void Worked(std::uint64_t bytes) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        reports.push_back(bytes);
    }
    std::uint64_t Sum() const
    {
        std::uint64_t sum = 0;
        for (std::uint64_t bytes : reports)
            sum += bytes;
        return sum;
    }
    std::uint64_t Largest() const
    {
        std::uint64_t largest = 0;
        for (std::uint64_t bytes : reports)
            largest = std::max(largest, bytes);
        return largest;
    }

    std::uint64_t total = 0;
    std::vector<std::uint64_t> reports;

private:
    std::mutex mutex_;
};

TEST(ByteProgressTest, PackAndUnpackReportEveryByteAndMoveInsideALargeMember)
{
    // The large member does not compress, so its stream is large too: more
    // than the one-piece decoding takes, and many read chunks long.
    constexpr std::size_t kLarge = 6 << 20;
    ScratchFolder scratch;
    fs::create_directory(scratch / "folder");
    WriteFile(scratch / "folder" / "large.bin", RandomBytes(kLarge));
    WriteFile(scratch / "folder" / "small.txt", "a few bytes\n");
    WriteFile(scratch / "folder" / "empty", "");

    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        // The recorder only accumulates, so each operation gets a new one; a reused one would add
        // the sums of two runs.
        ByteRecorder packed;
        PackKom(scratch.path(), "folder", {threads, &packed});
        // 12 is the length of "a few bytes\n"; the empty file adds nothing, which makes 6291456 +
        // 12 = 6291468.
        EXPECT_EQ(packed.total, kLarge + 12);
        EXPECT_EQ(packed.Sum(), packed.total);
        // The limit is 1572864 bytes, so a single report for the whole large member, 6291456
        // bytes, would fail here.
        EXPECT_LT(packed.Largest(), kLarge / 4) << "the large member is reported in pieces";

        // The second pass finds the folder and archive of the first. Both must go, as copy_file
        // without options fails on an existing target.
        fs::remove_all(scratch / "copy");
        ByteRecorder unpacked;
        fs::remove(scratch / "copy.kom");
        fs::copy_file(scratch / "folder.Kom", scratch / "copy.kom");
        UnpackKom(scratch.path(), "copy.kom", {threads, &unpacked});
        // Here the total counts compressed bytes. Random data does not shrink and the zlib framing
        // comes on top, so it exceeds the size of the file.
        EXPECT_GT(unpacked.total, kLarge) << "the entries' stored sizes";
        EXPECT_EQ(unpacked.Sum(), unpacked.total);
        EXPECT_LT(unpacked.Largest(), kLarge / 4) << "the large entry is reported in pieces";

        ByteRecorder verified;
        VerifyKom(scratch / "copy.kom", {threads, &verified});
        EXPECT_GT(verified.total, kLarge);
        EXPECT_EQ(verified.Sum(), verified.total);
        EXPECT_LT(verified.Largest(), kLarge / 4) << "the large entry is reported in pieces";
    }
}

} // namespace
} // namespace kom
