/*
 * Checks the 72-byte header against literal bytes in both directions, so an encoder and a decoder
 * with the same mistake cannot pass by agreeing with each other.
 */
#include "format/ArchiveHeader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kom {
namespace {

TEST(ArchiveHeaderTest, LaysDownTheSeventyTwoBytes)
{
    ArchiveHeader fields;
    fields.entryCount = 3;
    fields.tableTime = 0x40D978D8;
    fields.tableSize = 358;
    const TByteArr bytes = EncodeHeader(fields);
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(std::memcmp(bytes.data(), "KOG GC TEAM MASSFILE V.0.3.", 27), 0);
    for (std::size_t i = 27; i < 52; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // Five little-endian 32-bit words fill bytes 52 to 71. The size 358 is 0x166, hence 66 01 00
    // 00; the flag of 1 is the default, as the test never sets it.
    const TByteArr words(bytes.begin() + 52, bytes.end());
    EXPECT_EQ(words, (TByteArr{3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xD8, 0x78, 0xD9, 0x40, 0x66, 0x01, 0, 0}));

    const ArchiveHeader decoded = DecodeHeader(bytes.data());
    EXPECT_EQ(decoded.entryCount, 3u);
    EXPECT_EQ(decoded.flag, 1u);
    EXPECT_EQ(decoded.tableTime, 0x40D978D8u);
    EXPECT_EQ(decoded.tableSize, 358);
}

TEST(ArchiveHeaderTest, ByteRoutines)
{
    TByteArr bytes{9, 9};
    Int32ToBytes(0x01020304, bytes);
    EXPECT_EQ(bytes, (TByteArr{4, 3, 2, 1}));
    // The buffer still holds four bytes here, which shows that old contents are replaced and not
    // appended to.
    ZeroFilledBytes(25, bytes);
    EXPECT_EQ(bytes, TByteArr(25, 0));
}

TEST(ArchiveHeaderTest, TableSizeIsSigned)
{
    std::uint8_t bytes[72] = {};
    bytes[68] = bytes[69] = bytes[70] = bytes[71] = 0xFF;
    EXPECT_EQ(DecodeHeader(bytes).tableSize, -1);
}

} // namespace
} // namespace kom
