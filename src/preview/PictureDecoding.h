// The picture decoders behind MakePreview, one file each, and the one rule
// of how large a picture may be. Every decoder checks the size its header
// declares with AllocatePicture before it allocates any pixel memory, and
// returns its fault instead of throwing: a damaged picture is an ordinary
// outcome here.
#pragma once

#include "preview/Preview.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

namespace kom {

enum class PictureFault {
    None,
    BadHeader,     // the header is not one this decoder reads
    TooLarge,      // wider or higher than kPictureSideCap
    TooMuchMemory, // more than kPicturePixelByteCap of pixels (or the decoder's own memory)
    CutOff,        // the pixels stop before the picture ends
    Unsupported,   // a valid kind of picture this decoder does not read
    Damaged,       // the library refused the data (detail holds its words)
    Stopped,       // the stop flag was raised
};

struct DecodedPicture {
    RgbaPicture picture;
    PictureFault fault = PictureFault::None;
    // The library's own words for Damaged (English, as the library says it).
    std::string detail;
};

// The one rule of how large a picture may be: None for a width and height
// of at least 1, at most kPictureSideCap and kPicturePixelByteCap of RGBA
// pixels; else BadHeader, TooLarge or TooMuchMemory. Decoders ask it as
// soon as a header declares a size, before any other work.
PictureFault CheckPictureSize(std::uint64_t width, std::uint64_t height);

// CheckPictureSize, then sizes picture's pixels (zeroed): the one place
// pixel memory is allocated.
PictureFault AllocatePicture(RgbaPicture& picture, std::uint64_t width, std::uint64_t height);

bool StopRequested(const std::atomic<bool>* stop);

DecodedPicture DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes,
                             const std::atomic<bool>* stop = nullptr);

DecodedPicture DecodePng(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop);
DecodedPicture DecodeJpeg(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop);
DecodedPicture DecodeGif(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop);
DecodedPicture DecodeBmp(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop);
DecodedPicture DecodeTga(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop);
DecodedPicture DecodeDds(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop);

} // namespace kom
