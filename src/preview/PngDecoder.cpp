#include "preview/PictureDecoding.h"

namespace kom {

DecodedPicture DecodePng(std::span<const std::uint8_t>, const std::atomic<bool>*)
{
    DecodedPicture decoded;
    decoded.fault = PictureFault::Unsupported;
    return decoded;
}

} // namespace kom
