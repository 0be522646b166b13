#include "format/PiecedStream.h"
#include "format/ZStream.h"
#include "ops/PieceWorkers.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kom {
namespace {

class StringSink final : public ByteSink {
public:
    // Appends, so the output of successive writes forms one continuous stream in the order of the
    // calls.
    void Write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    std::string bytes;
};

// Pieces small enough to have many of them in a test, and larger than
// deflate's window, as the real ones are.
constexpr PieceLayout kSmallPieces{0, 64 << 10};

// The pointer leads into the string itself and is valid only while that string lives unchanged.
const Bytef* BytesOf(const std::string& text)
{
    return reinterpret_cast<const Bytef*>(text.data());
}

// One deflate of the whole input at the default level, as zlib makes it.
std::string OneStream(const std::string& data)
{
    // Holds the worst-case length first; compress2 then sets it to the length really written, and
    // the string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, BytesOf(data), static_cast<uLong>(data.size()),
                        Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(size);
    return out;
}

// zlib's own inflate of a whole stream; fails the test unless the stream
// ends, trailer checked, exactly at the end of the bytes.
std::string Inflated(const std::string& stream)
{
    // Zeroed fields select zlib's default allocator and mean no input yet, as inflateInit
    // requires.
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    std::string out;
    std::string buffer(1 << 16, '\0');
    z.next_in = const_cast<Bytef*>(BytesOf(stream));
    z.avail_in = static_cast<uInt>(stream.size());
    int result = Z_OK;
    // Each round offers 64 KiB of fresh output space. A damaged stream ends the loop with an
    // error, and so does a truncated one, because inflate returns Z_BUF_ERROR once it can make no
    // progress.
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - z.avail_out);
    }
    EXPECT_EQ(result, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
    inflateEnd(&z);
    return out;
}

// The pieced stream built straight with zlib, piece by piece: what the
// layout promises, made here without the code under test.
std::string Model(const std::string& data, std::size_t pieceSize)
{
    std::string out = "\x78\x9c";
    z_stream z{};
    // Negative window bits give raw deflate without header or trailer, so the pieces can be joined
    // between one header and one trailer written by hand. Level 6 is what zlib's default level
    // stands for.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::size_t at = 0;
    // Runs at least once, so that empty input still gets a finished deflate stream.
    do {
        const std::size_t size = std::min(pieceSize, data.size() - at);
        // Input that ends exactly on a piece boundary finishes in that piece; no empty piece
        // follows it.
        const bool last = at + size == data.size();
        EXPECT_EQ(deflateReset(&z), Z_OK);
        // After the reset a piece knows nothing of the data before it, so up to 32768 preceding
        // bytes are given back as a dictionary. The first piece has none; the second, at 65536,
        // gets bytes 32768 to 65535.
        const std::size_t dictionary = std::min<std::size_t>(at, 32768);
        if (dictionary > 0)
            EXPECT_EQ(deflateSetDictionary(&z, BytesOf(data) + at - dictionary, static_cast<uInt>(dictionary)), Z_OK);
        // The extra 16 bytes leave room for the empty block that a sync flush adds after the data.
        std::string piece(deflateBound(&z, static_cast<uLong>(size)) + 16, '\0');
        z.next_in = const_cast<Bytef*>(BytesOf(data) + at);
        z.avail_in = static_cast<uInt>(size);
        z.next_out = reinterpret_cast<Bytef*>(piece.data());
        z.avail_out = static_cast<uInt>(piece.size());
        // A sync flush ends the piece on a byte boundary without marking the stream as finished,
        // so the next piece can simply be appended. Only the last piece carries the final block.
        EXPECT_EQ(deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
        EXPECT_EQ(z.avail_in, 0u);
        out.append(piece.data(), piece.size() - z.avail_out);
        at += size;
    } while (at < data.size());
    deflateEnd(&z);
    // The trailer covers the whole uncompressed input, not the single pieces, and is written with
    // the highest byte first. Empty input gives 00 00 00 01.
    const uLong adler = adler32(adler32(0, nullptr, 0), BytesOf(data), static_cast<uInt>(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((adler >> shift) & 0xff);
    return out;
}

// data deflated by workers, handed over by reads of at most readSize bytes.
std::string Pieced(PieceWorkers& workers, const std::string& data, std::size_t readSize = SIZE_MAX)
{
    StringSink sink;
    std::size_t at = 0;
    const std::uint64_t total = workers.Deflate(
        [&](void* to, std::size_t size) {
            // Returns no more than was asked for, than the read limit allows, or than is left; at
            // the end of the data that is 0.
            const std::size_t n = std::min({size, readSize, data.size() - at});
            std::copy_n(data.data() + at, n, static_cast<char*>(to));
            at += n;
            return n;
        },
        sink);
    EXPECT_EQ(total, data.size());
    return sink.bytes;
}

TEST(PiecedStreamTest, TheHeaderIsTheOneOfADeflateAtTheDefaultLevel)
{
    const std::array<std::uint8_t, 2> header = ZlibHeader(PieceDeflater::kLevel);
    for (const std::string& data : {std::string(), test::SampleBytes(100000, 1)})
        EXPECT_EQ(std::string(header.begin(), header.end()), OneStream(data).substr(0, 2));
}

TEST(PieceWorkersTest, EveryMemberSizeGivesThePiecesOfTheLayout)
{
    const std::size_t piece = kSmallPieces.pieceSize;
    struct Case {
        const char* what;
        std::size_t size;
    };
    const Case cases[] = {
        {"nothing", 0},
        {"one byte", 1},
        {"a piece less one byte", piece - 1},
        {"exactly one piece", piece},
        {"a piece and one byte", piece + 1},
        {"exactly three pieces", 3 * piece},
        {"many pieces and a short one", 9 * piece + 777},
    };
    // One set of workers serves all sizes in turn, so anything left over from one member would
    // show in the next.
    PieceWorkers workers(3, kSmallPieces);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The size also serves as the seed.
        const std::string data = test::SampleBytes(c.size, static_cast<std::uint32_t>(c.size));
        const std::string stream = Pieced(workers, data);
        EXPECT_TRUE(test::SameBytes(Inflated(stream), data));
        EXPECT_TRUE(test::SameBytes(stream, Model(data, piece)));
        // A member of one piece is exactly one deflate of the whole.
        if (c.size <= piece)
            EXPECT_TRUE(test::SameBytes(stream, OneStream(data)));
        else
            EXPECT_FALSE(test::SameBytes(stream, OneStream(data))) << "not deflated in pieces";
    }
}

TEST(PieceWorkersTest, TheBytesDependNeitherOnTheThreadsNorOnHowTheInputIsRead)
{
    const std::string data = test::SampleBytes(20 * kSmallPieces.pieceSize + 12345, 7);
    const std::string model = Model(data, kSmallPieces.pieceSize);
    for (unsigned threads : {1u, 2u, 7u}) {
        PieceWorkers workers(threads, kSmallPieces);
        // Reads of 7777 bytes are shorter than a piece and do not divide 65536, so a piece has to
        // be gathered from several of them. Reads of 1 MiB could span sixteen pieces.
        for (std::size_t readSize : {std::size_t{7777}, std::size_t{1} << 20, SIZE_MAX}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, reads of " + std::to_string(readSize));
            EXPECT_TRUE(test::SameBytes(Pieced(workers, data, readSize), model));
        }
    }
}

TEST(PieceWorkersTest, NoMorePiecesThanTheWindowAreHeldAtOnce)
{
    // More threads than a machine has cores hold no more pieces than a
    // few threads do: the window stops growing at kMostPieces.
    for (unsigned threads : {1u, 2u, 5u, 64u}) {
        PieceWorkers workers(threads, kSmallPieces);
        const std::string data = test::SampleBytes(60 * kSmallPieces.pieceSize, 3);
        EXPECT_TRUE(test::SameBytes(Inflated(Pieced(workers, data)), data));
        EXPECT_LE(workers.PeakInFlight(), PieceWindow(threads)) << threads << " threads";
        EXPECT_LE(workers.PeakInFlight(), kMostPieces) << threads << " threads";
        EXPECT_GE(workers.PeakInFlight(), 2u) << "the pieces never overlapped";
    }
}

TEST(PieceWorkersTest, AFailedReadDropsTheMembersPiecesAndTheWorkersGoOn)
{
    // One thread takes the pieces strictly in turn: once the next member is
    // done, every piece of the failed one has been taken and let go.
    PieceWorkers workers(1, kSmallPieces);
    const std::string data = test::SampleBytes(30 * kSmallPieces.pieceSize, 4);
    std::size_t at = 0;
    StringSink sink;
    EXPECT_THROW(workers.Deflate(
                     [&](void* to, std::size_t size) -> std::size_t {
                         // The reader throws once twelve of the thirty pieces, 786432 bytes, have
                         // been handed over, so pieces of the failed member are already with the
                         // workers.
                         if (at >= 12 * kSmallPieces.pieceSize)
                             throw std::runtime_error("stop");
                         const std::size_t n = std::min(size, data.size() - at);
                         std::copy_n(data.data() + at, n, static_cast<char*>(to));
                         at += n;
                         return n;
                     },
                     sink),
                 std::runtime_error);
    // The same workers take the whole input from its start; leftovers of the failed member would
    // spoil the stream.
    EXPECT_TRUE(test::SameBytes(Inflated(Pieced(workers, data)), data));
    EXPECT_EQ(workers.InFlight(), 0u) << "places of the window never given back";
}

} // namespace
} // namespace kom
