// Truevision TGA: colour-mapped, true-colour and grey pictures, stored
// as they are or run-length encoded. TGA has no signature: the header is
// checked field by field before anything is read after it.
#include "preview/PictureBytes.h"
#include "preview/PictureDecoding.h"

#include <algorithm>
#include <array>

namespace kom {
namespace {

using namespace picture_bytes;

// Offsets are in bytes from the start of the file; Le16 reads the two-byte fields.
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kIdLengthField = 0;
constexpr std::size_t kColourMapTypeField = 1;
constexpr std::size_t kImageTypeField = 2;
constexpr std::size_t kColourMapFirstField = 3;
constexpr std::size_t kColourMapLengthField = 5;
constexpr std::size_t kColourMapEntryBitsField = 7;
constexpr std::size_t kWidthField = 12;
constexpr std::size_t kHeightField = 14;
constexpr std::size_t kPixelBitsField = 16;
constexpr std::size_t kDescriptorField = 17;
// Descriptor bits: how many alpha bits, and where the first pixel is.
constexpr std::uint8_t kAlphaBitsMask = 0x0F;
// When clear, the first pixel of a row is its leftmost.
constexpr std::uint8_t kRightToLeft = 0x10;
// When clear, the first stored row is the bottom one.
constexpr std::uint8_t kTopToBottom = 0x20;

// Each run-length type is its plain type plus 8; DecodeTga relies on every one of them being at
// least kRleMapped.
enum ImageType : std::uint8_t { kMapped = 1, kTrueColour = 2, kGrey = 3, kRleMapped = 9, kRleTrueColour = 10, kRleGrey = 11 };

// The default is transparent black, which a pixel gets when its index lies outside the colour map.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Carries an empty picture, so a decode that fails or is stopped midway hands out no half-filled
// pixels.
DecodedPicture Fault(PictureFault fault)
{
    DecodedPicture decoded;
    decoded.fault = fault;
    return decoded;
}

// One pixel of bits (15, 16, 24 or 32) as stored: little-endian BGR(A).
Rgba Colour(const std::uint8_t* at, unsigned bits, bool useAlpha)
{
    // Reads (bits + 7) / 8 bytes from at, which the caller has checked are there.
    Rgba colour;
    if (bits == 15 || bits == 16) {
        const unsigned value = at[0] | at[1] << 8;
        // Spreads 0..31 over 0..255, rounded to nearest: 31 gives 255, and 16 gives 4095 / 31 =
        // 132.
        const auto scale = [](unsigned five) { return static_cast<std::uint8_t>((five * 255 + 15) / 31); };
        colour.r = scale((value >> 10) & 0x1F);
        colour.g = scale((value >> 5) & 0x1F);
        colour.b = scale(value & 0x1F);
        // The top bit is all or nothing, and it counts only when the descriptor declares alpha
        // bits; otherwise the pixel is opaque.
        colour.a = useAlpha && bits == 16 ? ((value & 0x8000) != 0 ? 0xFF : 0) : 0xFF;
    } else {
        colour.b = at[0];
        colour.g = at[1];
        colour.r = at[2];
        colour.a = bits == 32 && useAlpha ? at[3] : 0xFF;
    }
    return colour;
}

} // namespace

DecodedPicture DecodeTga(Bytes bytes, const std::atomic<bool>* stop)
{
    // Every header field is read without a further check, so all 18 bytes must be there first.
    if (!Holds(bytes, 0, kHeaderSize))
        return Fault(PictureFault::BadHeader);
    const std::uint8_t mapType = bytes[kColourMapTypeField];
    const std::uint8_t type = bytes[kImageTypeField];
    const unsigned mapFirst = Le16(bytes, kColourMapFirstField);
    const unsigned mapLength = Le16(bytes, kColourMapLengthField);
    const unsigned mapBits = bytes[kColourMapEntryBitsField];
    const unsigned width = Le16(bytes, kWidthField);
    const unsigned height = Le16(bytes, kHeightField);
    const unsigned bits = bytes[kPixelBitsField];
    const std::uint8_t descriptor = bytes[kDescriptorField];
    const bool mapped = type == kMapped || type == kRleMapped;
    const bool grey = type == kGrey || type == kRleGrey;
    const bool rle = type >= kRleMapped;
    const unsigned alphaBits = descriptor & kAlphaBitsMask;

    if (type != kMapped && type != kTrueColour && type != kGrey && type != kRleMapped && type != kRleTrueColour &&
        type != kRleGrey)
        return Fault(PictureFault::BadHeader);
    if (mapType > 1 || (mapped && mapType != 1) || (descriptor & 0xC0) != 0)
        return Fault(PictureFault::BadHeader);
    // A mapped pixel is an 8-bit index; grey has 8 bits, or 16 with alpha in the second byte; true
    // colour has 15, 16, 24 or 32.
    if (mapped ? bits != 8 : grey ? bits != 8 && bits != 16 : bits != 15 && bits != 16 && bits != 24 && bits != 32)
        return Fault(PictureFault::BadHeader);
    // Applies to unmapped pictures too: one may carry a map, and a wrong entry size would misplace
    // the pixels after it.
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
        return Fault(PictureFault::BadHeader);
    // A width of zero would also make put divide by zero.
    if (width == 0 || height == 0)
        return Fault(PictureFault::BadHeader);

    // May already point past the end; the Holds checks below catch that before anything is read
    // there.
    std::size_t at = kHeaderSize + bytes[kIdLengthField];
    // The colour map follows the picture's identification.
    std::array<Rgba, 256> map{};
    if (mapType == 1) {
        // Rounds up to whole bytes: 15 bits take 2.
        const std::size_t entrySize = (mapBits + 7) / 8;
        // The whole map must be there, even entries that are not kept, because the pixels start
        // after it.
        if (!Holds(bytes, at, std::size_t{mapLength} * entrySize))
            return Fault(PictureFault::CutOff);
        // An 8-bit pixel reaches entries mapFirst .. mapFirst + 255; only those are kept.
        for (unsigned i = 0; i < mapLength && i < map.size(); ++i)
            map[i] = Colour(&bytes[at + i * entrySize], mapBits, alphaBits > 0);
        at += std::size_t{mapLength} * entrySize;
    }
    // Indexes in the file count from mapFirst: with mapFirst 16, pixel value 20 is map[4]. The
    // first comparison guards the subtraction, which would wrap for a smaller index.
    const auto mappedColour = [&](unsigned index) {
        return index >= mapFirst && index - mapFirst < mapLength && index - mapFirst < 256 ? map[index - mapFirst]
                                                                                            : Rgba{};
    };

    if (const PictureFault fault = CheckPictureSize(width, height); fault != PictureFault::None)
        return Fault(fault);
    const std::size_t pixelSize = (bits + 7) / 8;
    const std::size_t count = std::size_t{width} * height;
    // Pixels as they are must all be there; runs of at most 128 pixels
    // need at least a packet of (1 + pixelSize) bytes for each 128.
    if (!rle && !Holds(bytes, at, count * pixelSize))
        return Fault(PictureFault::CutOff);
    // 300 pixels of 24 bits need at least 3 packets of 4 bytes, so 12 bytes. This refuses a tiny
    // file that declares a huge picture before memory is taken for it; being only a lower bound,
    // it does not replace the checks on each packet.
    if (rle && !Holds(bytes, at, (count + 127) / 128 * (1 + pixelSize)))
        return Fault(PictureFault::CutOff);
    DecodedPicture decoded;
    decoded.fault = AllocatePicture(decoded.picture, width, height);
    if (decoded.fault != PictureFault::None)
        return decoded;

    const bool useAlpha = alphaBits > 0;
    // Does not check offset: the caller must know that pixelSize bytes lie there.
    const auto pixelAt = [&](std::size_t offset) {
        const std::uint8_t* p = &bytes[offset];
        if (mapped)
            return mappedColour(p[0]);
        if (grey)
            return Rgba{p[0], p[0], p[0], bits == 16 ? p[1] : std::uint8_t{0xFF}};
        return Colour(p, bits, useAlpha);
    };
    // Takes a pixel's number in file order and places it top to bottom, left to right. In a 4 by 3
    // picture with both direction bits clear, index 1 is row 0, column 1, and goes to y = 2, x =
    // 1, byte 36.
    const auto put = [&](std::size_t index, const Rgba& colour) {
        const std::size_t row = index / width;
        const std::size_t column = index % width;
        const std::size_t y = (descriptor & kTopToBottom) != 0 ? row : height - 1 - row;
        const std::size_t x = (descriptor & kRightToLeft) != 0 ? width - 1 - column : column;
        std::uint8_t* out = &decoded.picture.pixels[(y * width + x) * 4];
        out[0] = colour.r;
        out[1] = colour.g;
        out[2] = colour.b;
        out[3] = colour.a;
    };

    std::size_t index = 0;
    // Zero makes the flag be looked at before the first pixel, then about every 64 rows. A packet
    // can jump past the mark, hence the >= in the loop.
    std::size_t nextStopCheck = 0;
    while (index < count) {
        if (index >= nextStopCheck) {
            if (StopRequested(stop))
                return Fault(PictureFault::Stopped);
            nextStopCheck = index + std::size_t{64} * width;
        }
        if (!rle) {
            // No check is needed here: all the pixels were found present before the picture was
            // allocated.
            put(index, pixelAt(at));
            at += pixelSize;
            ++index;
            continue;
        }
        // A packet: a run of one pixel, or pixels as they are. A packet may
        // go on past the end of a row; it may not go past the picture's end.
        if (!Holds(bytes, at, 1))
            return Fault(PictureFault::CutOff);
        const std::uint8_t packet = bytes[at++];
        // The low seven bits hold the length less one, so 1 to 128. With 10 pixels left, packet
        // 0x8F asks for 16 and gets 10. As index < count, length is at least 1 and the loop moves
        // on.
        const std::size_t length = std::min<std::size_t>((packet & 0x7F) + 1u, count - index);
        if ((packet & 0x80) != 0) {
            if (!Holds(bytes, at, pixelSize))
                return Fault(PictureFault::CutOff);
            // Decoded once for the whole run, which stores a single pixel.
            const Rgba colour = pixelAt(at);
            at += pixelSize;
            for (std::size_t i = 0; i < length; ++i)
                put(index++, colour);
        } else {
            // Only the pixels still wanted must be there, not the full length the packet names.
            if (!Holds(bytes, at, length * pixelSize))
                return Fault(PictureFault::CutOff);
            for (std::size_t i = 0; i < length; ++i, at += pixelSize)
                put(index++, pixelAt(at));
        }
    }
    return decoded;
}

} // namespace kom
