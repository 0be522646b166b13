/*
 * Hands picture bytes to the decoder for their format, and gives the decoders the size check, the
 * pixel buffer and the stop test they share.
 */
#include "preview/PictureDecoding.h"

namespace kom {

PictureFault CheckPictureSize(std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0)
        return PictureFault::BadHeader;
    if (width > kPictureSideCap || height > kPictureSideCap)
        return PictureFault::TooLarge;
    // Both sides are at most 2^14, so the product cannot overflow.
    if (width * height * 4 > kPicturePixelByteCap)
        return PictureFault::TooMuchMemory;
    return PictureFault::None;
}

PictureFault AllocatePicture(RgbaPicture& picture, std::uint64_t width, std::uint64_t height)
{
    // On a fault picture keeps its old sides and pixels, so the caller must look at the result
    // before using them.
    if (const PictureFault fault = CheckPictureSize(width, height); fault != PictureFault::None)
        return fault;
    // Four bytes a pixel: 100 by 50 gives 20000.
    const std::uint64_t bytes = width * height * 4;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    picture.pixels.assign(static_cast<std::size_t>(bytes), 0);
    return PictureFault::None;
}

bool StopRequested(const std::atomic<bool>* stop)
{
    // A null flag means nobody can stop the work. Relaxed order is enough for a flag that is only
    // polled and hands over no other data.
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

DecodedPicture DecodePicture(PictureFormat format, std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop)
{
    switch (format) {
    case PictureFormat::Png:
        return DecodePng(bytes, stop);
    case PictureFormat::Jpeg:
        return DecodeJpeg(bytes, stop);
    case PictureFormat::Gif:
        return DecodeGif(bytes, stop);
    case PictureFormat::Bmp:
        return DecodeBmp(bytes, stop);
    case PictureFormat::Tga:
        return DecodeTga(bytes, stop);
    case PictureFormat::Dds:
        return DecodeDds(bytes, stop);
    }
    // Reached only when format matches none of the cases above.
    DecodedPicture decoded;
    decoded.fault = PictureFault::Unsupported;
    return decoded;
}

} // namespace kom
