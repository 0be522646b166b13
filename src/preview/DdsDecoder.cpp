// DirectDraw surfaces, a game's textures: the top level of the first
// surface, in BC1, BC2 or BC3 blocks (DXT1, DXT3, DXT5; through libsquish)
// or in uncompressed pixels described by channel masks. The header's pitch,
// linear size and mip count are never trusted: the size of the top level
// follows from its width, height and pixel format alone.
#include "preview/PictureBytes.h"
#include "preview/PictureDecoding.h"

#include <algorithm>
#include <cstring>
#include <squish.h>

namespace kom {
namespace {

using namespace picture_bytes;

constexpr std::size_t kMagicSize = 4;
// The size excludes the four magic bytes, so the data starts at 4 + 124 = 128, or at 148 when a
// DX10 header comes between.
constexpr std::uint32_t kHeaderSize = 124;
constexpr std::uint32_t kPixelFormatSize = 32;
constexpr std::size_t kDx10HeaderSize = 20;
// Offsets in the file (the header follows the magic "DDS ").
constexpr std::size_t kSizeField = 4;
constexpr std::size_t kHeightField = 12;
constexpr std::size_t kWidthField = 16;
constexpr std::size_t kPixelFormatField = 76;
constexpr std::size_t kFormatSizeField = kPixelFormatField;
constexpr std::size_t kFormatFlagsField = kPixelFormatField + 4;
constexpr std::size_t kFourCcField = kPixelFormatField + 8;
constexpr std::size_t kBitCountField = kPixelFormatField + 12;
constexpr std::size_t kRedMaskField = kPixelFormatField + 16;
constexpr std::size_t kGreenMaskField = kPixelFormatField + 20;
constexpr std::size_t kBlueMaskField = kPixelFormatField + 24;
constexpr std::size_t kAlphaMaskField = kPixelFormatField + 28;
constexpr std::size_t kDataOffset = kMagicSize + kHeaderSize;
// DDS_PIXELFORMAT's flags.
constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kAlphaOnly = 0x2;
constexpr std::uint32_t kFourCc = 0x4;
constexpr std::uint32_t kRgb = 0x40;
constexpr std::uint32_t kLuminance = 0x20000;
// Some DXGI formats of the DX10 header.
constexpr std::uint32_t kDxgiRgba8[] = {27, 28, 29};
// The three numbers of a set are the typeless, UNORM and UNORM_SRGB variants of one layout. They
// are decoded alike, with no sRGB conversion.
constexpr std::uint32_t kDxgiBgra8[] = {87, 90, 91};
constexpr std::uint32_t kDxgiBgrx8[] = {88, 92, 93};
constexpr std::uint32_t kDxgiBc1[] = {70, 71, 72};
constexpr std::uint32_t kDxgiBc2[] = {73, 74, 75};
constexpr std::uint32_t kDxgiBc3[] = {76, 77, 78};

// Puts the first character in the lowest byte, as Le32 reads it from the file: "DXT1" becomes
// 0x31545844. The casts to an unsigned byte keep a negative char from spreading its sign over the
// higher bits.
constexpr std::uint32_t FourCc(const char (&code)[5])
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3])) << 24;
}

template <std::size_t N>
bool OneOf(std::uint32_t value, const std::uint32_t (&set)[N])
{
    return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

DecodedPicture Fault(PictureFault fault)
{
    DecodedPicture decoded;
    decoded.fault = fault;
    return decoded;
}

// A channel whose mask is 0 is absent. With luminance set, the red mask selects the grey value and
// the green and blue masks are not used.
struct Masks {
    std::uint32_t bits, red, green, blue, alpha;
    bool luminance;
};

DecodedPicture DecodeBlocks(Bytes data, std::uint32_t width, std::uint32_t height, int flags,
                            const std::atomic<bool>* stop)
{
    // A BC1 block takes 8 bytes for its 4 by 4 pixels; BC2 and BC3 blocks take 16.
    const std::uint64_t blockSize = (flags & squish::kDxt1) != 0 ? 8 : 16;
    // Partial blocks at the right and bottom edges are stored whole, so the counts round up: a
    // width of 5 needs 2 blocks. Widening to 64 bits first keeps the + 3 from wrapping.
    const std::uint64_t blocksWide = (std::uint64_t{width} + 3) / 4;
    const std::uint64_t blocksHigh = (std::uint64_t{height} + 3) / 4;
    // The whole level is checked once, so source can advance without further tests. A 5 by 5
    // picture in BC1 needs 2 * 2 * 8 = 32 bytes.
    if (!Holds(data, 0, blocksWide * blocksHigh * blockSize))
        return Fault(PictureFault::CutOff);
    DecodedPicture decoded;
    decoded.fault = AllocatePicture(decoded.picture, width, height);
    if (decoded.fault != PictureFault::None)
        return decoded;
    // Block by block with squish::Decompress: its DecompressImage may run
    // on OpenMP's threads, which a preview worker must not start (and which
    // spin for long on a busy machine).
    const std::size_t stride = std::size_t{width} * 4;
    // One decoded block: four rows of four RGBA pixels, 16 bytes a row. Decompress always fills
    // all of it, so edge blocks are decoded here and then copied in part.
    std::uint8_t block[16 * 4];
    const std::uint8_t* source = data.data();
    for (std::uint64_t by = 0; by < blocksHigh; ++by) {
        // Sixteen rows of blocks are 64 rows of pixels between looks at the stop flag.
        if ((by & 15) == 0 && StopRequested(stop))
            return Fault(PictureFault::Stopped);
        // The last row of blocks may reach below the picture: with a height of 5, the second one
        // copies 1 row. Without this limit and the one on columns, the copy would run past the
        // pixels or into the next row.
        const std::size_t rows = std::min<std::size_t>(4, height - by * 4);
        for (std::uint64_t bx = 0; bx < blocksWide; ++bx, source += blockSize) {
            squish::Decompress(block, source, flags);
            const std::size_t columns = std::min<std::size_t>(4, width - bx * 4);
            // A block begins by * 4 rows down and bx * 4 pixels across, which is bx * 16 bytes.
            std::uint8_t* out = decoded.picture.pixels.data() + (by * 4) * stride + bx * 16;
            for (std::size_t row = 0; row < rows; ++row)
                std::memcpy(out + row * stride, block + row * 16, columns * 4);
        }
    }
    return decoded;
}

DecodedPicture DecodeMasked(Bytes data, std::uint32_t width, std::uint32_t height, const Masks& masks,
                            const std::atomic<bool>* stop)
{
    // Only whole bytes are handled, so a pixel is 1 to 4 bytes long and fits the 32-bit value
    // assembled below.
    if (masks.bits != 8 && masks.bits != 16 && masks.bits != 24 && masks.bits != 32)
        return Fault(PictureFault::Unsupported);
    const std::uint64_t pixelSize = masks.bits / 8;
    // Rows are taken as packed with no padding: 3 pixels of 24 bits are 9 bytes. They come top row
    // first, so unlike in a bitmap no row is flipped.
    const std::uint64_t pitch = std::uint64_t{width} * pixelSize;
    if (!Holds(data, 0, pitch * height))
        return Fault(PictureFault::CutOff);
    DecodedPicture decoded;
    decoded.fault = AllocatePicture(decoded.picture, width, height);
    if (decoded.fault != PictureFault::None)
        return decoded;
    const Channel red(masks.red), green(masks.green), blue(masks.blue), alpha(masks.alpha);
    std::uint8_t* out = decoded.picture.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        if ((y & 63) == 0 && StopRequested(stop))
            return Fault(PictureFault::Stopped);
        const std::uint8_t* row = data.data() + y * pitch;
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
            const std::uint8_t* p = row + x * pixelSize;
            std::uint32_t value = 0;
            // Joins the bytes lowest first for any pixel size, so that the masks apply to the same
            // number whatever the depth.
            for (std::uint64_t i = 0; i < pixelSize; ++i)
                value |= std::uint32_t{p[i]} << (8 * i);
            // Luminance without a red mask is the alpha-only case and gives white; in a colour
            // picture a missing red channel is 0.
            const std::uint8_t r = red.Of(value, masks.luminance && !red.Present() ? 0xFF : 0);
            out[0] = r;
            out[1] = masks.luminance ? r : green.Of(value, 0);
            out[2] = masks.luminance ? r : blue.Of(value, 0);
            out[3] = alpha.Of(value, 0xFF);
        }
    }
    return decoded;
}

} // namespace

DecodedPicture DecodeDds(Bytes bytes, const std::atomic<bool>* stop)
{
    // Asking for all 128 bytes here lets the header fields below be read without further checks.
    if (!Holds(bytes, 0, kDataOffset) || bytes[0] != 'D' || bytes[1] != 'D' || bytes[2] != 'S' || bytes[3] != ' ')
        return Fault(PictureFault::BadHeader);
    if (Le32(bytes, kSizeField) != kHeaderSize || Le32(bytes, kFormatSizeField) != kPixelFormatSize)
        return Fault(PictureFault::BadHeader);
    const std::uint32_t width = Le32(bytes, kWidthField);
    const std::uint32_t height = Le32(bytes, kHeightField);
    if (const PictureFault fault = CheckPictureSize(width, height); fault != PictureFault::None)
        return Fault(fault);
    const std::uint32_t flags = Le32(bytes, kFormatFlagsField);
    // Alpha starts as 0, meaning absent, and its mask is read only when a flag announces it.
    // Otherwise a stray value in that field would make an opaque picture transparent.
    Masks masks{Le32(bytes, kBitCountField), Le32(bytes, kRedMaskField), Le32(bytes, kGreenMaskField),
                Le32(bytes, kBlueMaskField), 0, false};
    if ((flags & (kAlphaPixels | kAlphaOnly)) != 0)
        masks.alpha = Le32(bytes, kAlphaMaskField);

    // A four-character code takes precedence over the masks: a code not known here is refused even
    // if the masks would describe the pixels.
    if ((flags & kFourCc) != 0) {
        const std::uint32_t code = Le32(bytes, kFourCcField);
        Bytes data = bytes.subspan(kDataOffset);
        if (code == FourCc("DX10")) {
            if (!Holds(bytes, kDataOffset, kDx10HeaderSize))
                return Fault(PictureFault::CutOff);
            // The format is the first field of the DX10 header and the only one used; the rest is
            // skipped over.
            const std::uint32_t format = Le32(bytes, kDataOffset);
            data = bytes.subspan(kDataOffset + kDx10HeaderSize);
            if (OneOf(format, kDxgiBc1))
                return DecodeBlocks(data, width, height, squish::kDxt1, stop);
            if (OneOf(format, kDxgiBc2))
                return DecodeBlocks(data, width, height, squish::kDxt3, stop);
            if (OneOf(format, kDxgiBc3))
                return DecodeBlocks(data, width, height, squish::kDxt5, stop);
            // For these formats the masks are fixed by the format number and those in the header
            // are ignored. Red is the first byte in the file, hence the lowest mask.
            if (OneOf(format, kDxgiRgba8))
                return DecodeMasked(data, width, height, {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false}, stop);
            if (OneOf(format, kDxgiBgra8))
                return DecodeMasked(data, width, height, {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false}, stop);
            // The fourth byte carries no alpha; a mask of 0 keeps it out and leaves the pixels
            // opaque.
            if (OneOf(format, kDxgiBgrx8))
                return DecodeMasked(data, width, height, {32, 0xFF0000, 0xFF00, 0xFF, 0, false}, stop);
            return Fault(PictureFault::Unsupported);
        }
        // DXT2 and DXT4 are DXT3 and DXT5 with premultiplied colours, shown as they are.
        if (code == FourCc("DXT1"))
            return DecodeBlocks(data, width, height, squish::kDxt1, stop);
        if (code == FourCc("DXT2") || code == FourCc("DXT3"))
            return DecodeBlocks(data, width, height, squish::kDxt3, stop);
        if (code == FourCc("DXT4") || code == FourCc("DXT5"))
            return DecodeBlocks(data, width, height, squish::kDxt5, stop);
        return Fault(PictureFault::Unsupported);
    }
    // Tested before kRgb, so a surface with both flags is shown as grey. An alpha mask read above
    // still applies.
    if ((flags & kLuminance) != 0) {
        masks.luminance = true;
    } else if ((flags & kAlphaOnly) != 0 && (flags & kRgb) == 0) {
        // Alpha only: shown as white of that opacity.
        masks.red = 0;
        // With no red mask, DecodeMasked uses 0xFF for red and copies it to green and blue.
        masks.luminance = true;
        return DecodeMasked(bytes.subspan(kDataOffset), width, height, masks, stop);
    } else if ((flags & kRgb) == 0) {
        return Fault(PictureFault::Unsupported);
    }
    return DecodeMasked(bytes.subspan(kDataOffset), width, height, masks, stop);
}

} // namespace kom
