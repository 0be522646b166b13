/*
 * Checks how an archive entry's compressed data is compared with a file's bytes. A match yields
 * the CRC of the entry's stored bytes, a difference yields no CRC, and damage is flagged apart
 * from both. The tests build zlib streams in memory, alter or cut some of them, and pass them
 * through one helper that keeps the damage flag or another that drops it.
 */
#include "format/Checksum.h"
#include "format/EntryComparison.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace kom {
namespace {

// The whole string is taken as one entry starting at offset 0, and the hint of -1 gives no decoded
// size.
ContentComparison CompareWithDamage(const std::string& archive, const std::string& content)
{
    const MemorySource source(archive.data(), archive.size());
    const MemorySource file(content.data(), content.size());
    return SameContent(source, {0, archive.size(), -1}, file);
}

// An empty result can mean a difference or damage, since the flag is dropped here. A match and
// damage must not be reported together.
std::optional<std::uint32_t> Compare(const std::string& archive, const std::string& content)
{
    const ContentComparison compared = CompareWithDamage(archive, content);
    EXPECT_FALSE(compared.sameCrc && compared.damage);
    return compared.sameCrc;
}

TEST(EntryComparisonTest, OnlyTheExactBytesMatch)
{
    // Small entries decode in one piece, large ones (past 8 MiB) in a stream.
    for (const std::size_t size : {std::size_t{0}, std::size_t{5000}, std::size_t{9} << 20}) {
        const std::string content = test::SampleBytes(size, 7);
        const std::string stream = test::ZlibStream(content);
        const std::optional<std::uint32_t> same = Compare(stream, content);
        ASSERT_TRUE(same.has_value()) << size;
        // The CRC covers the compressed stream, not the decoded content.
        EXPECT_EQ(*same, StreamCrc(0, stream.data(), stream.size())) << size;

        std::vector<std::string> others = {content + "x"};
        // An empty content has no byte to drop or flip, and size - 1 would wrap round. At 5000
        // bytes, the flips fall at 0, 2500 and 4999.
        if (size > 0) {
            others.push_back(content.substr(0, size - 1));
            for (const std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
                std::string changed = content;
                changed[at] = static_cast<char>(changed[at] ^ 0x20);
                others.push_back(changed);
            }
        }
        for (const std::string& other : others)
            EXPECT_FALSE(Compare(stream, other).has_value()) << size << " against " << other.size() << " bytes";
    }
}

TEST(EntryComparisonTest, DamagedOrTruncatedDataMatchesNothing)
{
    const std::string content = test::SampleBytes(20000, 3);
    const std::string stream = test::ZlibStream(content);
    std::string damaged = stream;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0xFF);
    EXPECT_FALSE(Compare(damaged, content).has_value());
    // Six bytes are the four of the Adler-32 and the last two of the deflate data.
    EXPECT_FALSE(Compare(stream.substr(0, stream.size() - 6), content).has_value());
    EXPECT_FALSE(Compare("not zlib at all", content).has_value());
}

// Damage is told apart from a difference, also where the damaged data
// decodes to other bytes long before the stream's checksum fails, and also
// against a file that differs, as the entry's own file and another would.
TEST(EntryComparisonTest, DamageIsToldApartFromADifference)
{
    const std::string content = test::SampleBytes(200000, 5);
    const std::string stream = test::ZlibStream(content);
    std::string checksum = stream;
    checksum.back() = static_cast<char>(checksum.back() ^ 0x01);
    std::string early = stream;
    early[40] = static_cast<char>(early[40] ^ 0x04);
    // This file differs at byte 10, but the checksum case is wrong only in its last byte. Its
    // damage shows only if decoding goes on past the first difference.
    std::string other = content;
    other[10] = static_cast<char>(other[10] ^ 0x01);
    for (const std::string& damaged : {checksum, early, stream.substr(0, stream.size() / 2)})
        for (const std::string& file : {content, other}) {
            const ContentComparison compared = CompareWithDamage(damaged, file);
            EXPECT_FALSE(compared.sameCrc);
            EXPECT_TRUE(compared.damage) << damaged.size() << " against " << (file == content ? "its" : "another");
        }
    const ContentComparison differs = CompareWithDamage(stream, other);
    EXPECT_FALSE(differs.sameCrc);
    EXPECT_FALSE(differs.damage);
}

TEST(EntryComparisonTest, BytesAfterTheStreamCountInTheCrc)
{
    const std::string content = "abc";
    // The span takes in the four tail bytes, so they count in the CRC although decoding ends
    // before them.
    const std::string stream = test::ZlibStream(content) + "tail";
    const std::optional<std::uint32_t> same = Compare(stream, content);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(*same, StreamCrc(0, stream.data(), stream.size()));
}

} // namespace
} // namespace kom
