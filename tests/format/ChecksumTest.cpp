#include "format/Checksum.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>

namespace kom {
namespace {

// The register rule written out byte by byte, table and all.
std::uint32_t ReferenceUpdate(const std::string& bytes, std::uint32_t reg)
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    // Compares one entry with its known CRC-32 value, so that a slip in this reference is not
    // mistaken for an error in the tested code.
    EXPECT_EQ(table[1], 0x77073096u);
    for (const char ch : bytes)
        reg = table[(static_cast<std::uint8_t>(ch) ^ reg) & 0xFF] ^ (reg >> 8);
    return reg;
}

TEST(ChecksumTest, AbcFromZero)
{
    std::uint32_t reg = 0;
    ChecksumUpdate("abc", 3, reg);
    EXPECT_EQ(reg, 0xCA6598D0u);
}

TEST(ChecksumTest, StreamsOfDefaultLevelCarryAcrossEntries)
{
    const unsigned char abc[] = {0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27};
    const unsigned char empty[] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::uint32_t reg = 0;
    ChecksumUpdate(abc, sizeof abc, reg);
    EXPECT_EQ(reg, 0xE5FB0AB1u);

    reg = 0;
    ChecksumUpdate(empty, sizeof empty, reg);
    EXPECT_EQ(reg, 0xA64ED455u);
    // The register is not reset here: the stream that gave E5FB0AB1 from zero gives C09A627A after
    // the empty one, so the order of entries matters.
    ChecksumUpdate(abc, sizeof abc, reg);
    EXPECT_EQ(reg, 0xC09A627Au);
}

TEST(ChecksumTest, FastUpdateAndChainingAgreeWithTheByteRule)
{
    // The fixed seed makes a failing piece repeatable.
    std::mt19937 random(7);
    std::uint32_t reference = 0;
    std::uint32_t updated = 0;
    std::uint32_t chained = 0;
    for (int piece = 0; piece < 20; ++piece) {
        std::string bytes(random() % 5000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        reference = ReferenceUpdate(bytes, reference);
        ChecksumUpdate(bytes.data(), bytes.size(), updated);
        // Kept because undoing a link takes the register from both sides of it.
        const std::uint32_t before = chained;
        const std::uint32_t crc = StreamCrc(0, bytes.data(), bytes.size());
        chained = ChecksumChain(chained, crc, bytes.size());
        // Each link gives back its stream's CRC without the bytes.
        ASSERT_EQ(StreamCrcBetween(before, chained, bytes.size()), crc) << "piece " << piece;
        ASSERT_EQ(updated, reference) << "piece " << piece;
        ASSERT_EQ(chained, reference) << "piece " << piece;
    }
}

// One link of the chain, between an entry and the one before it: what
// FollowLink accepts, where it carries the chain on, and what an edit
// writes for the entry when it keeps it (KeptLinkCrc).
TEST(ChecksumTest, ALinkFollowsFromTheRegisterStatedOrComputedBeforeIt)
{
    const std::string bytes = "the entry's stored bytes";
    const std::uint32_t crc = StreamCrc(0, bytes.data(), bytes.size());
    const std::uint64_t length = bytes.size();
    const std::uint32_t right = 0x1234abcdu;   // the register the entries before give
    const std::uint32_t wrong = 0x0badf00du;
    const std::uint32_t fromRight = ChecksumChain(right, crc, length);
    struct Case {
        const char* what;
        ChainPoint before;
        std::optional<std::uint32_t> stated;   // the entry's CheckSum
        bool follows;
        ChainPoint after;
    };
    const Case cases[] = {
        {"no fault", {right, right}, fromRight, true, {fromRight, fromRight}},
        {"after damaged data", {right, wrong, false}, fromRight, true, {fromRight, fromRight}},
        {"after a changed CheckSum", {wrong, right}, fromRight, true, {fromRight, fromRight}},
        {"after a missing CheckSum", {std::nullopt, right}, fromRight, true, {fromRight, fromRight}},
        {"a changed CheckSum", {right, right}, 7u, false, {7u, fromRight}},
        {"a changed CheckSum after damaged data", {right, wrong, false}, 7u, false, {7u, fromRight}},
        {"a changed CheckSum after a changed one", {wrong, right}, 7u, false, {7u, fromRight}},
        {"after a changed CheckSum and damaged data", {7u, fromRight, false}, ChecksumChain(7u, crc, length), true,
         {ChecksumChain(7u, crc, length), ChecksumChain(7u, crc, length)}},
        {"a missing CheckSum", {right, right}, std::nullopt, false, {std::nullopt, fromRight}},
        {"a missing CheckSum after a missing one", {std::nullopt, right}, std::nullopt, false,
         {std::nullopt, fromRight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChainLink link = FollowLink(c.before, c.stated, crc, length, true);
        EXPECT_EQ(link.follows, c.follows);
        EXPECT_EQ(link.expected, ChecksumChain(c.before.Base(), crc, length));
        EXPECT_EQ(link.after.stated, c.after.stated);
        EXPECT_EQ(link.after.computed, c.after.computed);

        // Kept, a link that follows from the register stated before it
        // carries the entry's own CRC; any other carries, from the base
        // (the register the bytes give), what its CheckSum states (from the
        // bytes where that is no number), so that it stays as right or as
        // wrong as it was, and the chain goes on from the same base.
        const std::uint32_t kept = KeptLinkCrc(c.before, c.stated, crc, length, 0);
        if (c.stated && *c.stated == ChecksumChain(c.before.From(), crc, length))
            EXPECT_EQ(kept, crc);
        else
            EXPECT_EQ(ChecksumChain(c.before.Base(), kept, length), c.stated.value_or(ChecksumChain(c.before.Base(), crc, length)));
        // Landing where the register stated lies gap away from the base,
        // the link measured from the base is the same.
        const std::uint32_t gap = 0x00ff00ffu;
        const std::uint32_t base = 0x5555aaaau;
        if (!(c.stated && *c.stated == ChecksumChain(c.before.From(), crc, length)))
            EXPECT_EQ(ChecksumChain(base ^ gap, KeptLinkCrc(c.before, c.stated, crc, length, gap), length),
                      ChecksumChain(base, kept, length));
    }
}

} // namespace
} // namespace kom
