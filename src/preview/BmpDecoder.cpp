// Windows bitmaps: the file header, an info header of any of its sizes,
// the palette or channel masks, and the pixels uncompressed (1, 4, 8, 16,
// 24 or 32 bits) or run-length encoded (4 and 8 bits). Every field is
// checked against the bytes at hand before it is used.
#include "preview/PictureBytes.h"
#include "preview/PictureDecoding.h"

#include <array>

namespace kom {
namespace {

using namespace picture_bytes;

// The info header starts right where the file header ends, so kInfoOffset has the same value;
// every info field offset below is added to it.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoOffset = kFileHeaderSize;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// Offsets in the file.
constexpr std::size_t kPixelOffsetField = 10;
// The info header's first field is its own size. It has to be read before the rest of that header
// is known to be there, which is why DecodeBmp first asks for 14 + 4 = 18 bytes.
constexpr std::size_t kHeaderSizeField = 14;
// Offsets from the info header's start.
constexpr std::size_t kWidthField = 4;
constexpr std::size_t kHeightField = 8;
constexpr std::size_t kBitCountField = 14;
constexpr std::size_t kCompressionField = 16;
constexpr std::size_t kColoursUsedField = 32;
// In a header long enough to hold them the masks start at file offset 14 + 40 = 54, the same place
// as masks that follow a 40-byte header.
constexpr std::size_t kMasksField = 40;
// Core header (12 bytes): 16-bit width and height.
constexpr std::size_t kCoreWidthField = 4;
constexpr std::size_t kCoreHeightField = 6;
constexpr std::size_t kCoreBitCountField = 10;

// The field is kept as a plain 32-bit number when read, so a value not listed here, such as 4, can
// still be compared and ends as Unsupported.
enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

struct Rgb {
    std::uint8_t r, g, b;
};

// Builds a fresh result holding just the fault, so rows drawn before a stop or a cut are dropped
// rather than handed on half done.
DecodedPicture Fault(PictureFault fault)
{
    DecodedPicture decoded;
    decoded.fault = fault;
    return decoded;
}

// The picture holds red, green, blue, alpha in that order, while palette entries and 24-bit pixels
// in the file begin with blue; callers swap before they come here.
void Put(std::uint8_t* pixel, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
}

// Runs of RLE8 or RLE4 into the picture (bottom-up rows). False when the
// data ends before its end-of-bitmap mark.
bool DecodeRle(Bytes data, unsigned bits, const std::array<Rgb, 256>& palette, std::size_t paletteSize,
               RgbaPicture& picture, const std::atomic<bool>* stop, bool& stopped)
{
    const std::uint32_t width = picture.width;
    const std::uint32_t height = picture.height;
    // Both may run past the picture: a move adds to x without a limit. The bounds test in put is
    // what keeps writes inside.
    std::uint32_t x = 0;
    std::uint32_t y = 0; // counted from the bottom
    std::size_t at = 0;
    // Row y counts from the bottom, so it is flipped: with a height of 10, y = 0 lands in row 9.
    // An index beyond the palette leaves the pixel as allocated but still moves x on, so the
    // pixels after it keep their places.
    const auto put = [&](unsigned index) {
        if (x < width && y < height && index < paletteSize) {
            const Rgb& colour = palette[index];
            Put(&picture.pixels[(std::size_t(height - 1 - y) * width + x) * 4], colour.r, colour.g, colour.b, 0xFF);
        }
        ++x;
    };
    // Codes come as byte pairs; a single byte left over ends the loop and counts as cut-off data.
    while (at + 2 <= data.size()) {
        const unsigned count = data[at];
        const unsigned value = data[at + 1];
        at += 2;
        if (count > 0) {
            // A run stops at the right edge and does not wrap into the next row. In RLE4 the two
            // halves of the byte alternate, high half first: count 5 with value 0x12 gives 1, 2,
            // 1, 2, 1.
            for (unsigned i = 0; i < count && x < width; ++i)
                put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0xF));
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            // Passing the top row ends the picture even without an end-of-bitmap mark, so a file
            // that lacks the mark after its last line is still accepted.
            if (++y >= height)
                return true;
            if ((y & 63) == 0 && StopRequested(stop)) {
                // A stop also returns true, so the caller has to look at stopped before it uses
                // the picture.
                stopped = true;
                return true;
            }
            break;
        case 1: // end of bitmap
            return true;
        case 2: // move
            if (at + 2 > data.size())
                return false;
            // Both distances are unsigned, so a move goes right and up but never back; the pixels
            // it passes over stay as allocated.
            x += data[at];
            y += data[at + 1];
            at += 2;
            if (y >= height)
                return true;
            break;
        default: { // value pixels as they are, padded to a 16-bit word
            // With value 5, RLE8 takes 5 bytes padded to 6, and RLE4 takes 3 bytes padded to 4.
            // The padded size is tested before the loop, which then reads without further checks.
            const std::size_t size = bits == 8 ? value : (value + 1) / 2;
            const std::size_t padded = (size + 1) & ~std::size_t{1};
            if (!Holds(data, at, padded))
                return false;
            for (unsigned i = 0; i < value && x < width; ++i)
                put(bits == 8 ? data[at + i] : (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 0xF));
            // The full padded size is skipped even if the loop stopped early at the right edge;
            // otherwise leftover pixels would be read as codes.
            at += padded;
            break;
        }
        }
    }
    return false;
}

} // namespace

DecodedPicture DecodeBmp(Bytes bytes, const std::atomic<bool>* stop)
{
    if (!Holds(bytes, 0, kFileHeaderSize + 4) || bytes[0] != 'B' || bytes[1] != 'M')
        return Fault(PictureFault::BadHeader);
    const std::uint32_t pixelOffset = Le32(bytes, kPixelOffsetField);
    const std::uint32_t headerSize = Le32(bytes, kHeaderSizeField);
    // A size other than 12 that is below 40 is a bad header, while an accepted size that runs past
    // the end is a cut-off file: 16 gives BadHeader, and 40 in a 30-byte file gives CutOff.
    if ((headerSize != kCoreHeaderSize && headerSize < kInfoHeaderSize) || !Holds(bytes, kInfoOffset, headerSize))
        return Fault(headerSize == kCoreHeaderSize || headerSize >= kInfoHeaderSize ? PictureFault::CutOff
                                                                                     : PictureFault::BadHeader);
    const Bytes info = bytes.subspan(kInfoOffset, headerSize);
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned bits = 0;
    std::uint32_t compression = kRgb;
    std::uint64_t coloursUsed = 0;
    std::size_t paletteEntrySize = 4;
    if (headerSize == kCoreHeaderSize) {
        // These sides are unsigned, so a core header cannot describe a top-down picture. It has no
        // colour count either; coloursUsed stays 0, which means a full palette of 3-byte entries.
        width = Le16(info, kCoreWidthField);
        height = Le16(info, kCoreHeightField);
        bits = Le16(info, kCoreBitCountField);
        paletteEntrySize = 3;
    } else {
        // The cast to a signed 32-bit number makes a negative height visible; holding it in 64
        // bits lets even the lowest value be negated without overflow.
        width = static_cast<std::int32_t>(Le32(info, kWidthField));
        height = static_cast<std::int32_t>(Le32(info, kHeightField));
        bits = Le16(info, kBitCountField);
        compression = Le32(info, kCompressionField);
        coloursUsed = Le32(info, kColoursUsedField);
    }
    // A negative height is a picture stored top row first.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0)
        return Fault(PictureFault::BadHeader);
    if (const PictureFault fault = CheckPictureSize(std::uint64_t(width), std::uint64_t(height));
        fault != PictureFault::None)
        return Fault(fault);

    // The masks of 16- and 32-bit pixels: after a 40-byte header, or in a longer one.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    // Where the palette begins. Masks stored behind the header push it on: 14 + 40 = 54 becomes 66
    // after three masks.
    std::size_t afterHeader = kInfoOffset + headerSize;
    if (compression == kBitFields || compression == kAlphaBitFields) {
        if (bits != 16 && bits != 32)
            return Fault(PictureFault::BadHeader);
        const std::size_t count = compression == kAlphaBitFields ? 4 : 3;
        // A header of 56 bytes or more has room for all four masks, so its alpha mask is read even
        // for kBitFields, which otherwise brings three.
        if (headerSize >= kMasksField + 16) {
            for (std::size_t i = 0; i < 4; ++i)
                masks[i] = Le32(info, kMasksField + 4 * i);
        } else if (headerSize >= kMasksField + 4 * count) {
            for (std::size_t i = 0; i < count; ++i)
                masks[i] = Le32(info, kMasksField + 4 * i);
        } else {
            if (!Holds(bytes, afterHeader, 4 * count))
                return Fault(PictureFault::CutOff);
            for (std::size_t i = 0; i < count; ++i)
                masks[i] = Le32(bytes, afterHeader + 4 * i);
            afterHeader += 4 * count;
        }
        if (compression == kBitFields && headerSize < kMasksField + 16)
            masks[3] = 0;
    } else if (compression == kRgb && bits == 16) {
        // Without masks, 16-bit pixels have five bits per channel with red highest. The alpha mask
        // stays 0, so these pixels come out opaque.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (compression == kRgb && bits == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    } else if (compression == kRle8 ? bits != 8 : compression == kRle4 ? bits != 4 : compression != kRgb) {
        // Run-length data with the wrong depth contradicts itself and is a bad header; a
        // compression number not handled here is merely unsupported.
        return Fault(compression == kRle8 || compression == kRle4 ? PictureFault::BadHeader
                                                                  : PictureFault::Unsupported);
    }
    // From here on bits <= 8 can only mean 1, 4 or 8, which the palette size and the index
    // arithmetic rely on.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fault(PictureFault::BadHeader);
    // DecodeRle places rows from the bottom only.
    if ((compression == kRle8 || compression == kRle4) && topDown)
        return Fault(PictureFault::BadHeader);

    std::array<Rgb, 256> palette{};
    std::size_t paletteSize = 0;
    if (bits <= 8) {
        // A count of 0 or one too large becomes the most the depth can address: 16 for 4 bits.
        // This also keeps the entries within the 256 of the array.
        const std::uint64_t most = std::uint64_t{1} << bits;
        paletteSize = static_cast<std::size_t>(coloursUsed == 0 || coloursUsed > most ? most : coloursUsed);
        if (!Holds(bytes, afterHeader, paletteSize * paletteEntrySize))
            return Fault(PictureFault::CutOff);
        for (std::size_t i = 0; i < paletteSize; ++i) {
            const std::size_t at = afterHeader + i * paletteEntrySize;
            palette[i] = Rgb{bytes[at + 2], bytes[at + 1], bytes[at]};
        }
    }
    // An offset equal to the file's size passes and gives empty data, which the size check below
    // or DecodeRle then reports as cut off.
    if (pixelOffset > bytes.size())
        return Fault(PictureFault::CutOff);

    const Bytes data = bytes.subspan(pixelOffset);
    const bool runs = compression == kRle8 || compression == kRle4;
    // Each row is padded to 4 bytes; pixels as they are must all be there.
    const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
    // Run-length data has no size known beforehand, so DecodeRle checks it as it goes. For plain
    // pixels this one test covers every read in the row loop. For example, 5 pixels of 24 bits are
    // 15 bytes with a stride of 16.
    if (!runs && !Holds(data, 0, stride * std::uint64_t(height)))
        return Fault(PictureFault::CutOff);
    // Memory for the pixels is taken only after the plain data is known to be complete.
    DecodedPicture decoded;
    decoded.fault = AllocatePicture(decoded.picture, static_cast<std::uint64_t>(width),
                                    static_cast<std::uint64_t>(height));
    if (decoded.fault != PictureFault::None)
        return decoded;
    RgbaPicture& picture = decoded.picture;
    if (runs) {
        bool stopped = false;
        if (!DecodeRle(data, bits, palette, paletteSize, picture, stop, stopped))
            return Fault(PictureFault::CutOff);
        return stopped ? Fault(PictureFault::Stopped) : std::move(decoded);
    }

    // Only the 16- and 32-bit branch uses these; for other depths the masks are all 0.
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    const std::size_t w = static_cast<std::size_t>(width);
    for (std::size_t row = 0; row < picture.height; ++row) {
        if ((row & 63) == 0 && StopRequested(stop))
            return Fault(PictureFault::Stopped);
        const std::uint8_t* source = data.data() + row * stride;
        const std::size_t y = topDown ? row : picture.height - 1 - row;
        std::uint8_t* out = &picture.pixels[y * w * 4];
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            if (bits <= 8) {
                // Pixels are packed from the high bits down. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 8 - 4 - 4 = 0, the low half. For x = 2 the shift is 4, the high
                // half.
                const std::size_t bit = x * bits;
                const unsigned index = (source[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A palette may be shorter than the depth allows; an index beyond it leaves the
                // pixel as allocated.
                if (index < paletteSize)
                    Put(out, palette[index].r, palette[index].g, palette[index].b, 0xFF);
            } else if (bits == 24) {
                Put(out, source[x * 3 + 2], source[x * 3 + 1], source[x * 3], 0xFF);
            } else {
                const std::uint32_t value =
                    bits == 16 ? std::uint32_t{source[x * 2]} | std::uint32_t{source[x * 2 + 1]} << 8
                               : Le32(Bytes(source + x * 4, 4), 0);
                // The second argument stands in for a channel without a mask: colours become 0 and
                // alpha becomes opaque.
                Put(out, red.Of(value, 0), green.Of(value, 0), blue.Of(value, 0), alpha.Of(value, 0xFF));
            }
        }
    }
    return decoded;
}

} // namespace kom
