#include "format/EntryCodec.h"
#include "format/EntryDecoder.h"
#include "format/ZStream.h"
#include "platform/Error.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace kom {
namespace {

TByteArr Bytes(const std::string& text)
{
    return TByteArr(text.begin(), text.end());
}

TByteArr Content(const MemoryStream& stream)
{
    return TByteArr(stream.Data(), stream.Data() + stream.Size());
}

TByteArr Deflate(const TByteArr& input, int selector)
{
    MemoryStream source;
    MemoryStream dest;
    BufferToStream(input, source);
    source.SetPosition(input.size()); // the position does not matter
    DeflateStream(source, dest, selector);
    // The output must come back rewound, so a caller can read it from the start without setting
    // the position.
    EXPECT_EQ(dest.Position(), 0u);
    return Content(dest);
}

TByteArr Inflate(const TByteArr& stream)
{
    MemoryStream source;
    MemoryStream dest;
    BufferToStream(stream, source);
    InflateStream(source, dest);
    EXPECT_EQ(dest.Position(), 0u);
    return Content(dest);
}

TByteArr Compress2(const TByteArr& input, int level)
{
    // The variable works both ways: compress2 takes it as the room available and returns the
    // length written, to which the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    TByteArr out(size);
    EXPECT_EQ(compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), level), Z_OK);
    out.resize(size);
    return out;
}

const TByteArr kAbcStream{0x78, 0x9C, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27};
const TByteArr kEmptyStream{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};

TEST(EntryCodecTest, DefaultLevelStreamsOfKnownInputs)
{
    EXPECT_EQ(Deflate(Bytes("abc"), 2), kAbcStream);
    EXPECT_EQ(Deflate({}, 2), kEmptyStream);
    EXPECT_EQ(Inflate(kEmptyStream), TByteArr{});
    EXPECT_EQ(Inflate(kAbcStream), Bytes("abc"));
}

TEST(EntryCodecTest, SelectorChoosesTheLevel)
{
    const TByteArr input = Bytes(test::SampleBytes(300000, 1));
    // Selectors 1 and 2 mean levels 1 and 6, and the others listed mean 9. A selector of -1 must
    // not reach zlib as it is, since zlib would take it for its default level.
    const std::pair<int, int> selectorToLevel[] = {{1, 1}, {2, 6}, {3, 9}, {7, 9}, {-1, 9}};
    for (const auto& [selector, level] : selectorToLevel) {
        const TByteArr stream = Deflate(input, selector);
        EXPECT_EQ(stream, Compress2(input, level)) << "selector " << selector;
        EXPECT_EQ(Inflate(stream), input) << "selector " << selector;
    }
    // Stored blocks are cut where the output buffer fills, so level 0 is
    // checked by its size and its round trip.
    const TByteArr stored = Deflate(input, 0);
    EXPECT_GT(stored.size(), input.size());
    // The second byte of a zlib header records the class of level: 0x01 for the lowest, where the
    // default level's streams have 0x9C.
    EXPECT_EQ(stored[1], 0x01);
    EXPECT_EQ(Inflate(stored), input);
}

TEST(EntryCodecTest, FeedingInPiecesGivesTheSameStream)
{
    const std::string input = test::SampleBytes(1 << 20, 2);
    MemoryStream pieces;
    Deflater deflater(Z_DEFAULT_COMPRESSION);
    // 7777 does not divide 1 MiB, so the last piece is shorter, 6458 bytes. Finish has to follow
    // it, because deflate holds input back until it is told that no more comes.
    for (std::size_t at = 0; at < input.size(); at += 7777)
        deflater.Write(input.data() + at, std::min<std::size_t>(7777, input.size() - at), pieces);
    deflater.Finish(pieces);
    EXPECT_EQ(Content(pieces), Compress2(Bytes(input), Z_DEFAULT_COMPRESSION));
}

// The header and the Adler-32 are written around zlib's raw deflate data:
// the stream must be zlib's own at every level, however the input comes.
TEST(EntryCodecTest, EveryLevelGivesZlibsOwnStream)
{
    const std::string inputs[] = {std::string(), "abc", test::SampleBytes(300000, 5), std::string(70000, 'x')};
    for (int level = -1; level <= 9; ++level)
        for (const std::string& input : inputs) {
            MemoryStream out;
            Deflater deflater(level);
            for (std::size_t at = 0; at < input.size(); at += 65537)
                deflater.Write(input.data() + at, std::min<std::size_t>(65537, input.size() - at), out);
            deflater.Finish(out);
            const TByteArr stream = Content(out);
            const TByteArr expected = Compress2(Bytes(input), level);
            if (level == 0) {   // stored blocks: cut where the output buffer fills
                EXPECT_EQ(TByteArr(stream.begin(), stream.begin() + 2),
                          TByteArr(expected.begin(), expected.begin() + 2));
                EXPECT_EQ(Inflate(stream), Bytes(input));
            } else {
                EXPECT_EQ(stream, expected) << "level " << level << ", " << input.size() << " bytes";
            }
        }
}

TEST(EntryCodecTest, BytesAfterTheStreamAreHandedBack)
{
    TByteArr stream = kAbcStream;
    stream.insert(stream.end(), {1, 2, 3, 4, 5});
    MemoryStream source;
    MemoryStream dest;
    BufferToStream(stream, source);
    InflateStream(source, dest);
    EXPECT_EQ(Content(dest), Bytes("abc"));
    // Decoding may have read beyond the stream's end by then, so the position must be set back to
    // 11 of the 16 bytes, where whatever follows begins.
    EXPECT_EQ(source.Position(), kAbcStream.size());
}

TEST(EntryCodecTest, TruncatedStreamYieldsAPrefixWithoutError)
{
    const TByteArr input = Bytes(test::SampleBytes(200000, 3));
    TByteArr stream = Deflate(input, 2);
    stream.resize(stream.size() / 2);
    const TByteArr decoded = Inflate(stream);
    // This must stop the test on failure, because the comparison below walks as many bytes of the
    // input as were decoded. Since no error is raised, a caller of InflateStream has to notice the
    // missing rest by itself.
    ASSERT_LT(decoded.size(), input.size());
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), input.begin()));
}

// Each way a stream fails is told in kom's words, never zlib's ("data
// error", "incorrect data check"), which no catalog translates.
TEST(EntryCodecTest, DamagedOrForeignStreamsFailInKomsWords)
{
    const TByteArr good = Deflate(Bytes(test::SampleBytes(5000, 4)), 2);
    TByteArr corrupt = good;
    corrupt[2] = 0xFF; // a reserved block type
    TByteArr checksum = good;
    checksum.back() ^= 0x01;
    struct Case {
        const char* what;
        TByteArr stream;
        const char* reason;
    };
    const Case cases[] = {
        {"a reserved block type", corrupt, "the compressed data is damaged"},
        {"a wrong Adler-32", checksum, "the checksum of the decoded bytes is wrong"},
        {"gzip", {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x03, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "the data does not begin as a zlib stream"},
        {"raw deflate", {0x4B, 0x4C, 0x4A, 0x06, 0x00}, "the data does not begin as a zlib stream"},
        {"a preset dictionary", {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01},
         "the stream needs a preset dictionary, which no entry may use"},
    };
    for (const Case& c : cases) {
        try {
            Inflate(c.stream);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const FormatError& error) {
            EXPECT_STREQ(error.what(), c.reason) << c.what;
        }
    }
}

TEST(EntryDecoderTest, ReadsOneEntryOutOfItsArchive)
{
    const std::string content = test::SampleBytes(300000, 5);
    const TByteArr stream = Deflate(Bytes(content), 2);
    // Six bytes in front and more behind make sure that the entry is found by its offset and ends
    // by its own stream.
    std::string archive = "HEADER";
    archive.append(stream.begin(), stream.end());
    archive += "NEXT ENTRY";
    const MemorySource source(archive.data(), archive.size());

    // A CompressedSize larger than the stream still decodes the entry, with
    // or without a size hint, and a wrong hint changes nothing.
    const std::uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(archive.data() + 6), static_cast<uInt>(stream.size() + 4));
    // The hints are none, the exact size, one far too small and one a single byte too large.
    for (const std::int64_t hint : {std::int64_t{-1}, static_cast<std::int64_t>(content.size()), std::int64_t{5},
                                    static_cast<std::int64_t>(content.size() + 1)}) {
        MemoryStream out;
        const DecodedEntry decoded = DecodeEntry(source, {6, stream.size() + 4, hint}, out, true);
        EXPECT_EQ(decoded.decodedSize, content.size()) << hint;
        EXPECT_EQ(std::string(out.Data(), out.Data() + out.Size()), content) << hint;
        // The CRC covers the whole span, including the four bytes "NEXT" behind the stream, and
        // not just what decoding consumed.
        EXPECT_EQ(decoded.streamCrc, crc) << hint;
    }
}

TEST(EntryDecoderTest, ManyThreadsHoldNoMoreThanTheSharedBudgetAndGiveItBack)
{
    // Each of 48 threads decodes entries that need 3 MiB in one piece: held
    // by every thread at once they would take 144 MiB. Those that find no
    // room in the budget stream: the bytes are the same either way.
    const std::string content = test::SampleBytes(std::size_t{5} << 19, 11);
    const TByteArr stream = Deflate(Bytes(content), 2);
    const std::string archive(stream.begin(), stream.end());
    const MemorySource source(archive.data(), archive.size());
    const EntrySpan span{0, archive.size(), static_cast<std::int64_t>(content.size())};
    std::vector<std::thread> threads;
    std::vector<int> right(48, 0);
    for (std::size_t t = 0; t < right.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                MemoryStream out;
                DecodeEntry(source, span, out);
                right[t] += std::string(out.Data(), out.Data() + out.Size()) == content;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::count(right.begin(), right.end(), 3), 48);
    const DecodingSpaceUse use = SharedDecodingSpaceUse();
    EXPECT_LE(use.peak, kSharedDecodingSpace);
    EXPECT_EQ(use.held, 0u) << "threads that ended still hold decoding space";
}

TEST(EntryDecoderTest, AStreamThatStopsEarlyIsATruncatedEntry)
{
    const TByteArr stream = Deflate(Bytes(test::SampleBytes(100000, 6)), 2);
    const MemorySource source(stream.data(), stream.size());
    for (const std::int64_t hint : {std::int64_t{-1}, std::int64_t{100000}}) {
        NullSink discard;
        try {
            // Only the last byte of the trailing checksum is left out. All the content can be
            // decoded by then, yet the entry must still count as truncated, even if the hint
            // equals the decoded size.
            DecodeEntry(source, {0, stream.size() - 1, hint}, discard);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& error) {
            EXPECT_NE(std::string(error.what()).find("truncated entry"), std::string::npos) << error.what();
        }
    }
}

// A zlib stream of `size` zero bytes, built from one raw deflate segment
// of 1 MiB of zeros (full-flushed, so segments can follow each other) and a
// shorter one for the rest: a few megabytes that decode to gigabytes.
std::string ZerosStream(std::uint64_t size)
{
    const auto segment = [](std::size_t length) {
        z_stream z{};
        // Window bits of -15 ask for raw deflate, without header or checksum, as the enclosing
        // stream supplies these once.
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::vector<unsigned char> zeros(length);
        // deflateBound answers for a single finishing call, so 64 bytes are added as room for the
        // flush marker.
        std::string out(deflateBound(&z, static_cast<uLong>(length)) + 64, '\0');
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(length);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        return out;
    };
    const std::size_t mib = 1 << 20;
    const std::string whole = segment(mib);
    std::string stream = "\x78\xDA";
    for (std::uint64_t left = size / mib; left > 0; --left)
        stream += whole;
    // For 2 GiB - 1 there are 2047 whole segments and a rest of 1,048,575 bytes; one byte more
    // makes 2048 segments and no rest.
    if (size % mib)
        stream += segment(static_cast<std::size_t>(size % mib));
    stream += std::string("\x03\x00", 2); // the last block, empty
    // Adler-32 of zeros needs no pass over the data: the low sum stays 1 and the high sum grows by
    // 1 with each byte, modulo 65521. For 1 MiB that is 240, giving 0x00F00001. It is stored
    // highest byte first.
    const std::uint32_t adler = static_cast<std::uint32_t>(size % 65521) << 16 | 1;
    for (const int shift : {24, 16, 8, 0})
        stream += static_cast<char>(adler >> shift & 0xFF);
    return stream;
}

// Sizes are signed 32-bit numbers: an entry that decodes to more than
// 2 GiB - 1 bytes is stopped there, whatever its CompressedSize and Size say.
TEST(EntryDecoderTest, AnEntryStopsAtTwoGibibytesLessOne)
{
    struct Case {
        std::uint64_t size;
        bool fits;
    };
    // Tests the limit from both sides: the largest size must decode completely, and one byte more
    // must be refused.
    for (const Case c : {Case{kLargestEntry, true}, Case{kLargestEntry + 1, false}}) {
        const std::string stream = ZerosStream(c.size);
        const MemorySource source(stream.data(), stream.size());
        // Drops the output, so the test need not hold 2 GiB in memory.
        NullSink discard;
        // The size hint is far too large for the one-piece decoder: zlib decodes.
        const EntrySpan span{0, stream.size(), static_cast<std::int64_t>(c.size)};
        if (c.fits) {
            EXPECT_EQ(DecodeEntry(source, span, discard, true).decodedSize, c.size);
            continue;
        }
        try {
            DecodeEntry(source, span, discard, true);
            ADD_FAILURE() << "decoded " << c.size << " bytes";
        } catch (const FormatError& error) {
            EXPECT_NE(std::string(error.what()).find("more than 2 GiB - 1 bytes"), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace kom
