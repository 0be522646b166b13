// Every picture decoder: sound pictures come back pixel for pixel (or
// close, for JPEG and the DDS blocks), and hostile files of every format
// end with their fault, never a crash, and without allocating what their
// headers claim.
#include "preview/PictureDecoding.h"
#include "preview/PictureFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// The largest single allocation through operator new since the last reset:
// a hostile header must not make a decoder allocate what it claims.
namespace {
std::atomic<std::size_t> largestAllocation{0};
}

// This replaces the global operator new for the whole test program, so vectors and strings made
// inside the decoders are measured too. Memory that a C library takes with malloc directly does
// not pass through here.
void* operator new(std::size_t size)
{
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    // A failed exchange reloads seen with the value now stored, so the loop ends either when this
    // size is recorded or when another thread has recorded one at least as large. A spurious
    // failure only costs another turn.
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // takes one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Blocks come from malloc above, so both forms of delete must be replaced along with new and hand
// them to free.
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The compiler may call this form when it knows the object's size; the block is the same kind, so
// the size is not needed.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace kom {
namespace {

using test::ByteVector;

// At most this much is allocated at once for any hostile file below.
constexpr std::size_t kHostileAllocationCap = std::size_t{256} << 10;

// Compares a decoded picture with the RGBA bytes it was made from and reports only the largest
// difference, so a wrong picture gives one failure instead of one for each byte. A failed ASSERT
// leaves this helper only; the calling test goes on.
void ExpectClose(const RgbaPicture& picture, std::uint32_t width, std::uint32_t height, const ByteVector& rgba,
                 int tolerance, bool compareAlpha = true)
{
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    // The loop below indexes both arrays with the same i, so their lengths must agree before it
    // runs.
    ASSERT_EQ(picture.pixels.size(), rgba.size());
    int worst = 0;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        if (i % 4 == 3 && !compareAlpha)
            continue;
        worst = std::max(worst, std::abs(int(picture.pixels[i]) - int(rgba[i])));
    }
    EXPECT_LE(worst, tolerance);
}

TEST(PictureDecoding, SoundPicturesComeBack)
{
    // Odd sizes: rows that are not whole blocks, padded BMP rows.
    constexpr std::uint32_t w = 13, h = 7;
    // The varying alpha is for PNG, TGA and DDS, which keep it here. JPEG and BMP are compared
    // with the opaque pattern, because their pixels must come back with alpha 255.
    const ByteVector alpha = test::PatternPixels(w, h, true);
    const ByteVector opaque = test::PatternPixels(w, h, false);

    DecodedPicture png = DecodePicture(PictureFormat::Png, test::MakePng(w, h, alpha));
    ASSERT_EQ(png.fault, PictureFault::None) << png.detail;
    ExpectClose(png.picture, w, h, alpha, 0);

    DecodedPicture jpeg = DecodePicture(PictureFormat::Jpeg, test::MakeJpeg(w, h, opaque));
    ASSERT_EQ(jpeg.fault, PictureFault::None) << jpeg.detail;
    // JPEG loses a little even at quality 100, so each channel may be off by up to 12; the
    // lossless formats must match exactly.
    ExpectClose(jpeg.picture, w, h, opaque, 12);

    // Thirteen pixels of 24 bits are 39 bytes, padded to 40, while 32-bit rows need no padding.
    // MakeBmp writes 0 as the fourth byte of a 32-bit pixel and the picture is still expected
    // opaque, so the decoder must not take that byte for alpha.
    for (const unsigned bits : {24u, 32u}) {
        DecodedPicture bmp = DecodePicture(PictureFormat::Bmp, test::MakeBmp(w, h, opaque, bits));
        ASSERT_EQ(bmp.fault, PictureFault::None) << bits;
        ExpectClose(bmp.picture, w, h, opaque, 0);
    }
    for (const bool rle : {false, true}) {
        DecodedPicture tga = DecodePicture(PictureFormat::Tga, test::MakeTga(w, h, alpha, rle));
        ASSERT_EQ(tga.fault, PictureFault::None) << rle;
        ExpectClose(tga.picture, w, h, alpha, 0);
    }
    // An empty code asks MakeDds for plain 32-bit pixels, which lose nothing.
    DecodedPicture dds = DecodePicture(PictureFormat::Dds, test::MakeDds(w, h, alpha, ""));
    ASSERT_EQ(dds.fault, PictureFault::None);
    ExpectClose(dds.picture, w, h, alpha, 0);
}

TEST(PictureDecoding, GifFirstFrameThroughItsPalette)
{
    // Four colours in order: black, red, green, blue. The indices below run 0, 1, 2, 3 and repeat,
    // and with five pixels to a row each row starts on a different colour, so a shifted row shows.
    const ByteVector palette{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    ByteVector indices(5 * 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(i % 4);
    DecodedPicture gif = DecodePicture(PictureFormat::Gif, test::MakeGif(5, 3, indices, palette));
    ASSERT_EQ(gif.fault, PictureFault::None) << gif.detail;
    ASSERT_EQ(gif.picture.width, 5u);
    ASSERT_EQ(gif.picture.height, 3u);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint8_t* p = &gif.picture.pixels[i * 4];
        EXPECT_EQ(p[0], palette[indices[i] * 3]);
        EXPECT_EQ(p[1], palette[indices[i] * 3 + 1]);
        EXPECT_EQ(p[2], palette[indices[i] * 3 + 2]);
        EXPECT_EQ(p[3], 255);
    }

    // The same file with a colour table of two entries: indices 2 and 3
    // point past it and stay transparent.
    ByteVector shorter = test::MakeGif(5, 3, indices, palette);
    // The signature takes 6 bytes and the screen descriptor 7, and byte 10 holds its flags: 0x80
    // marks a global table and the low three bits n give 2^(n+1) entries, so 1 means 4. The edits
    // below rely on exactly this layout.
    ASSERT_EQ(shorter[10] & 0x87, 0x81); // a global table of 4 entries
    // With the low bits cleared, n is 0 and the table has 2 entries.
    shorter[10] = static_cast<std::uint8_t>(shorter[10] & ~0x07);
    // The table starts at byte 13 with 3 bytes an entry, so entries 2 and 3 are bytes 19 to 24.
    // They must go as well, or the decoder would look for the image descriptor inside the old
    // table. The compressed indices stay as they were and still name 2 and 3.
    shorter.erase(shorter.begin() + 13 + 6, shorter.begin() + 13 + 12);
    gif = DecodePicture(PictureFormat::Gif, shorter);
    ASSERT_EQ(gif.fault, PictureFault::None) << gif.detail;
    for (std::size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(gif.picture.pixels[i * 4 + 3], indices[i] < 2 ? 255 : 0) << i;
}

TEST(PictureDecoding, DdsBlocksDecodeAsLibsquishMadeThem)
{
    // Flat 4×4 tiles survive BC1–BC3 exactly enough to tell a swapped
    // channel or a shifted block.
    constexpr std::uint32_t w = 10, h = 6;
    // The colour changes at x = 4 and y = 4, on block borders, so each 4×4 block holds a single
    // colour. At 10 × 6 there are 3 × 2 blocks, with the last column and the last row only half
    // inside the picture.
    ByteVector rgba(w * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(y * w + x) * 4];
            const bool left = x < 4;
            p[0] = left ? 255 : 0;
            p[1] = y < 4 ? 0 : 255;
            p[2] = left ? 0 : 255;
            p[3] = 255;
        }
    for (const char* code : {"DXT1", "DXT3", "DXT5"}) {
        DecodedPicture dds = DecodePicture(PictureFormat::Dds, test::MakeDds(w, h, rgba, code));
        ASSERT_EQ(dds.fault, PictureFault::None) << code;
        // Block colours are stored with fewer bits than eight a channel, so a small difference is
        // allowed; a swapped channel would be off by 255.
        ExpectClose(dds.picture, w, h, rgba, 8);
    }
}

// Keeps the first size bytes. Like the With helpers below it takes its file by value, so one sound
// file can serve many cases without being changed.
ByteVector Cut(ByteVector bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Overwrites bytes in place from offset on and keeps the length; the offset and all the values
// must lie inside the file.
ByteVector With(ByteVector bytes, std::size_t offset, std::initializer_list<std::uint8_t> values)
{
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

// Returns its result by value so that calls can be nested, as where a case changes both width and
// height.
ByteVector WithLe32(ByteVector bytes, std::size_t offset, std::uint32_t value)
{
    test::PutLe32(bytes, offset, value);
    return bytes;
}

ByteVector WithLe16(ByteVector bytes, std::size_t offset, std::uint32_t value)
{
    test::PutLe16(bytes, offset, value);
    return bytes;
}

// A PNG of the given declared size whose IDAT holds next to nothing.
ByteVector PngOfDeclaredSize(std::uint32_t width, std::uint32_t height)
{
    // The eight signature bytes that open every PNG.
    ByteVector png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The last three bytes stay 0: deflate compression, the standard filters, no interlacing.
    ByteVector ihdr(13);
    test::PutBe32(ihdr, 0, width);
    test::PutBe32(ihdr, 4, height);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    const auto append = [&](const ByteVector& chunk) { png.insert(png.end(), chunk.begin(), chunk.end()); };
    // PngChunk computes a correct CRC, so the decoder gets as far as judging the declared size
    // instead of stopping at a damaged header.
    append(test::PngChunk("IHDR", ihdr));
    // A zlib stream of a few zero bytes, far fewer than the rows need.
    append(test::PngChunk("IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01}));
    append(test::PngChunk("IEND", {}));
    return png;
}

// A GIF of a 4×4 screen, two colours, whose pixel data is the given LZW
// bytes (minimum code size 2).
ByteVector GifWithLzw(std::initializer_list<std::uint8_t> lzw, bool colourTable = true)
{
    // The low flag bits are 0, so a table, if present, has two entries. Without one the flag byte
    // is 0 and no colours follow.
    ByteVector gif{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, static_cast<std::uint8_t>(colourTable ? 0x80 : 0), 0, 0};
    if (colourTable)
        gif.insert(gif.end(), {0, 0, 0, 255, 255, 255});
    // An image descriptor covering the whole 4 × 4 screen without a local table, then the minimum
    // code size and the length of the one data block. That length is a single byte, so lzw may
    // hold at most 255 bytes.
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, static_cast<std::uint8_t>(lzw.size())});
    gif.insert(gif.end(), lzw);
    // An empty block ends the pixel data and 0x3B ends the file.
    gif.insert(gif.end(), {0, 0x3B});
    return gif;
}

// One damaged file and the exact fault it must end with.
struct Hostile {
    // Shown when a case fails. Two JPEG cases are also found by this text in the loop below, so
    // changing their wording means changing it there too.
    const char* what;
    PictureFormat format;
    ByteVector bytes;
    PictureFault fault;
};

// Takes sound files, spoils each in a chosen place and checks three things for every case: the
// fault, that no pixels are handed out with it, and that no single allocation followed the
// header's claim.
TEST(PictureDecoding, HostileFilesEndWithTheirFault)
{
    const ByteVector rgba = test::PatternPixels(16, 16, true);
    const ByteVector png = test::MakePng(16, 16, rgba);
    const ByteVector jpeg = test::MakeJpeg(16, 16, rgba);
    const ByteVector gif = test::MakeGif(16, 16, ByteVector(256, 1), {0, 0, 0, 255, 255, 255});
    const ByteVector bmp = test::MakeBmp(16, 16, rgba, 24);
    const ByteVector tga = test::MakeTga(16, 16, rgba, false);
    const ByteVector tgaRle = test::MakeTga(16, 16, rgba, true);
    const ByteVector bc1 = test::MakeDds(16, 16, rgba, "DXT1");
    const ByteVector bc3 = test::MakeDds(16, 16, rgba, "DXT5");
    // Only the 54 header bytes of this bitmap are kept; the pixels are replaced below.
    ByteVector rle8 = test::MakeBmp(4, 4, ByteVector(64), 24);
    {
        // An 8-bit RLE bitmap whose runs stop without an end-of-bitmap mark.
        rle8.resize(54);
        // The pixels start at 62, after the header and a palette of two 4-byte entries. The fields
        // that follow set 8 bits a pixel, compression 1 (RLE8) and 2 colours in use.
        test::PutLe32(rle8, 10, 54 + 8);
        test::PutLe16(rle8, 28, 8);
        test::PutLe32(rle8, 30, 1);
        test::PutLe32(rle8, 46, 2);
        // Black and white as the palette, then a run of four pixels of index 1, an end of line,
        // and a run of four of index 0. Only two of the four rows are covered when the bytes run
        // out.
        rle8.insert(rle8.end(), {0, 0, 0, 0, 255, 255, 255, 0, 4, 1, 0, 0, 4, 0});
    }
    // A colour-mapped TGA: 256 entries of 24 bits, 4 × 4 indices.
    ByteVector mapped(18);
    // Byte 1 says that a colour map is present and byte 2 that the pixels are indices into it.
    mapped[1] = 1;
    mapped[2] = 1;
    test::PutLe16(mapped, 5, 256);
    mapped[7] = 24;
    test::PutLe16(mapped, 12, 4);
    test::PutLe16(mapped, 14, 4);
    mapped[16] = 8;
    // The header, 256 × 3 bytes of map and 16 indices, 802 bytes in all. Every added byte is 7, so
    // the map and the indices are both well formed.
    mapped.resize(18 + 768 + 16, 7);
    // A side past the cap is TooLarge, while a square exactly at the cap passes that check and
    // must fail on memory: 16384 × 16384 pixels of four bytes are 1 GiB. Offsets follow the file
    // layouts: a PNG's IHDR CRC is at 8 + 8 + 13 = 29, a BMP has its width at 18 and height at 22,
    // a DDS its height at 12 and width at 16. The two oversized JPEG cases hold the sound file
    // here and get their real bytes in the loop.
    const Hostile cases[] = {
        {"PNG wider than the cap", PictureFormat::Png, PngOfDeclaredSize(kPictureSideCap + 1, 1), PictureFault::TooLarge},
        {"PNG past the side limit libpng knows", PictureFormat::Png, PngOfDeclaredSize(0x7fffffff, 0x7fffffff),
         PictureFault::TooLarge},
        {"PNG bomb: 16384 × 16384 declared", PictureFormat::Png, PngOfDeclaredSize(kPictureSideCap, kPictureSideCap),
         PictureFault::TooMuchMemory},
        {"PNG of too little data", PictureFormat::Png, PngOfDeclaredSize(64, 64), PictureFault::Damaged},
        {"PNG cut in its pixels", PictureFormat::Png, Cut(png, png.size() - 40), PictureFault::CutOff},
        {"PNG cut in its header", PictureFormat::Png, Cut(png, 20), PictureFault::BadHeader},
        {"PNG of a bad IHDR CRC", PictureFormat::Png, With(png, 29, {0, 0, 0, 0}), PictureFault::Damaged},
        {"PNG of width 0", PictureFormat::Png, PngOfDeclaredSize(0, 5), PictureFault::BadHeader},
        {"JPEG higher than the cap", PictureFormat::Jpeg, jpeg, PictureFault::TooLarge},
        {"JPEG higher than libjpeg reads", PictureFormat::Jpeg, jpeg, PictureFault::TooLarge},
        {"JPEG cut in its pixels", PictureFormat::Jpeg, Cut(jpeg, jpeg.size() / 2 + 200), PictureFault::CutOff},
        {"JPEG of nothing after its start", PictureFormat::Jpeg, ByteVector{0xFF, 0xD8, 0xFF, 0xD9},
         PictureFault::Damaged},
        {"JPEG without its start", PictureFormat::Jpeg, ByteVector{0x00, 0xD8}, PictureFault::BadHeader},
        {"GIF screen past the cap", PictureFormat::Gif, WithLe16(gif, 6, 65535), PictureFault::TooLarge},
        {"GIF cut in its pixels", PictureFormat::Gif, Cut(gif, gif.size() - 8), PictureFault::CutOff},
        {"GIF without a colour table", PictureFormat::Gif, GifWithLzw({0x44, 0x01}, false), PictureFault::BadHeader},
        {"GIF of LZW codes past its table", PictureFormat::Gif, GifWithLzw({0xFC, 0xFF, 0xFF, 0xFF}),
         PictureFault::Damaged},
        {"GIF of another signature", PictureFormat::Gif, With(gif, 0, {'G', 'I', 'F', '9', '9'}),
         PictureFault::BadHeader},
        {"BMP wider than the cap", PictureFormat::Bmp, WithLe32(bmp, 18, 100000), PictureFault::TooLarge},
        {"BMP of 16384 × 16384 declared", PictureFormat::Bmp,
         WithLe32(WithLe32(bmp, 18, kPictureSideCap), 22, kPictureSideCap), PictureFault::TooMuchMemory},
        {"BMP cut in its pixels", PictureFormat::Bmp, Cut(bmp, bmp.size() - 1), PictureFault::CutOff},
        {"BMP of a header size 7", PictureFormat::Bmp, WithLe32(bmp, 14, 7), PictureFault::BadHeader},
        {"BMP of a header past the file", PictureFormat::Bmp, WithLe32(bmp, 14, 0xFFFFFFF0), PictureFault::CutOff},
        {"BMP of pixels past the file", PictureFormat::Bmp, WithLe32(bmp, 10, 0xFFFFFFFF), PictureFault::CutOff},
        {"BMP of 7 bits a pixel", PictureFormat::Bmp, WithLe16(bmp, 28, 7), PictureFault::BadHeader},
        {"BMP of height -2^31", PictureFormat::Bmp, WithLe32(bmp, 22, 0x80000000), PictureFault::TooLarge},
        {"BMP of JPEG compression", PictureFormat::Bmp, WithLe32(bmp, 30, 4), PictureFault::Unsupported},
        {"BMP of RLE8 runs without an end", PictureFormat::Bmp, rle8, PictureFault::CutOff},
        {"BMP of a palette past the file", PictureFormat::Bmp, Cut(WithLe16(bmp, 28, 8), 60), PictureFault::CutOff},
        {"TGA of image type 7", PictureFormat::Tga, With(tga, 2, {7}), PictureFault::BadHeader},
        {"TGA cut in its pixels", PictureFormat::Tga, Cut(tga, tga.size() - 1), PictureFault::CutOff},
        {"TGA of runs cut off", PictureFormat::Tga, Cut(tgaRle, tgaRle.size() - 2), PictureFault::CutOff},
        {"TGA of 65535 × 65535", PictureFormat::Tga, WithLe16(WithLe16(tga, 12, 65535), 14, 65535),
         PictureFault::TooLarge},
        {"TGA of 12 bits a pixel", PictureFormat::Tga, With(tga, 16, {12}), PictureFault::BadHeader},
        {"TGA of a colour map past the file", PictureFormat::Tga, Cut(mapped, 100), PictureFault::CutOff},
        {"TGA of colour-mapped 32-bit pixels", PictureFormat::Tga, With(mapped, 16, {32}), PictureFault::BadHeader},
        {"TGA of RLE runs too few for its size", PictureFormat::Tga, WithLe16(tgaRle, 14, 16384),
         PictureFault::CutOff},
        {"TGA shorter than its header", PictureFormat::Tga, Cut(tga, 17), PictureFault::BadHeader},
        {"DDS wider than the cap", PictureFormat::Dds, WithLe32(bc1, 16, 20000), PictureFault::TooLarge},
        {"DDS of 16384 × 16384 declared", PictureFormat::Dds,
         WithLe32(WithLe32(bc1, 16, kPictureSideCap), 12, kPictureSideCap), PictureFault::TooMuchMemory},
        {"DDS of BC1 blocks cut off", PictureFormat::Dds, Cut(bc1, bc1.size() - 1), PictureFault::CutOff},
        {"DDS of BC3 blocks cut off", PictureFormat::Dds, Cut(bc3, 128 + 16 * 15), PictureFault::CutOff},
        {"DDS claiming more pixels than it holds", PictureFormat::Dds, WithLe32(bc1, 12, 64), PictureFault::CutOff},
        {"DDS of header size 0", PictureFormat::Dds, WithLe32(bc1, 4, 0), PictureFault::BadHeader},
        {"DDS of an unknown block kind", PictureFormat::Dds, With(bc1, 84, {'A', 'T', 'I', '2'}),
         PictureFault::Unsupported},
        {"DDS of a DX10 header cut off", PictureFormat::Dds, Cut(With(bc1, 84, {'D', 'X', '1', '0'}), 130),
         PictureFault::CutOff},
        {"DDS of 33 bits a pixel", PictureFormat::Dds, WithLe32(WithLe32(bc1, 80, 0x40), 88, 33),
         PictureFault::Unsupported},
        {"DDS shorter than its header", PictureFormat::Dds, Cut(bc1, 100), PictureFault::BadHeader},
    };
    // The JPEG case above: its height field made past the cap.
    const auto jpegOfHeight = [&](unsigned height) {
        // Looks for the baseline frame marker FF C0, starting after the two bytes of the start
        // marker. The height lies 5 bytes on, behind the marker, a 2-byte length and the
        // precision, high byte first: 20000 is written as 4E 20. The loop's bound keeps these
        // writes inside the file.
        ByteVector tall = jpeg;
        for (std::size_t i = 2; i + 9 < tall.size(); ++i)
            if (tall[i] == 0xFF && tall[i + 1] == 0xC0) {
                tall[i + 5] = static_cast<std::uint8_t>(height >> 8);
                tall[i + 6] = static_cast<std::uint8_t>(height);
                break;
            }
        return tall;
    };
    const ByteVector tall = jpegOfHeight(20000);
    // libjpeg itself accepts at most 65500 lines, so this height is past the library's own limit,
    // while 20000 is only past the decoder's cap. Both must be reported as TooLarge.
    const ByteVector tallest = jpegOfHeight(65535);
    for (const Hostile& hostile : cases) {
        // As a string_view the name is compared by its text; comparing the char pointers would
        // depend on how literals are stored.
        const std::string_view what = hostile.what;
        const ByteVector& bytes = what == "JPEG higher than the cap"          ? tall
                                  : what == "JPEG higher than libjpeg reads" ? tallest
                                                                             : hostile.bytes;
        // Reset right before decoding, so that building the files above does not count.
        largestAllocation = 0;
        const DecodedPicture decoded = DecodePicture(hostile.format, bytes);
        EXPECT_EQ(decoded.fault, hostile.fault) << hostile.what << ": " << decoded.detail;
        // A fault must come with an empty picture, so that no caller can show half-decoded pixels.
        EXPECT_TRUE(decoded.picture.pixels.empty() || decoded.fault == PictureFault::None) << hostile.what;
        // The cap bites even on modest claims: the TGA of 16 × 16384 would need 1 MiB for its
        // pixels, four times what is allowed, so its missing runs must be noticed before the whole
        // picture is allocated.
        EXPECT_LE(largestAllocation.load(), kHostileAllocationCap) << hostile.what;
    }
}

TEST(PictureDecoding, DdsIgnoresLyingPitchAndMipCount)
{
    const ByteVector rgba = test::PatternPixels(8, 8, true);
    ByteVector dds = test::MakeDds(8, 8, rgba, "");
    // The true row length is 8 × 4 = 32 bytes. A decoder that stepped by this field would leave
    // the file after the first row, so the row length has to come from the width and the bits a
    // pixel.
    test::PutLe32(dds, 20, 0xFFFFFFFF); // pitch
    test::PutLe32(dds, 28, 0xFFFFFFFF); // mip count
    test::PutLe32(dds, 24, 0xFFFFFFFF); // depth
    const DecodedPicture decoded = DecodePicture(PictureFormat::Dds, dds);
    ASSERT_EQ(decoded.fault, PictureFault::None);
    ExpectClose(decoded.picture, 8, 8, rgba, 0);
}

TEST(PictureDecoding, StopFlagEndsEveryDecoder)
{
    const ByteVector rgba = test::PatternPixels(16, 16, true);
    // The flag is set before decoding starts, so each decoder has to look at it at least once even
    // for a picture this small. The files are sound, so no other fault can come first.
    std::atomic<bool> stop{true};
    const std::pair<PictureFormat, ByteVector> pictures[] = {
        {PictureFormat::Png, test::MakePng(16, 16, rgba)},
        {PictureFormat::Jpeg, test::MakeJpeg(16, 16, rgba)},
        {PictureFormat::Gif, test::MakeGif(16, 16, ByteVector(256, 1), {0, 0, 0, 255, 255, 255})},
        {PictureFormat::Bmp, test::MakeBmp(16, 16, rgba, 24)},
        {PictureFormat::Tga, test::MakeTga(16, 16, rgba, true)},
        {PictureFormat::Dds, test::MakeDds(16, 16, rgba, "DXT1")},
    };
    for (const auto& [format, bytes] : pictures)
        EXPECT_EQ(DecodePicture(format, bytes, &stop).fault, PictureFault::Stopped) << PictureFormatName(format);
}

} // namespace
} // namespace kom
