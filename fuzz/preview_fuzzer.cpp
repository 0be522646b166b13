// Feeds one buffer to the preview: the first byte chooses the picture
// decoder (0 PNG, 1 JPEG, 2 GIF, 3 BMP, 4 TGA, 5 DDS) or, for any other
// value, the whole preview of an entry (guess, text, hex) by the name and
// cut that its bits choose. A decoded picture must be as large as it says
// and within the caps; whatever text the preview shows must be UTF-8 with
// no control character but line feed and tab.
#include "preview/PictureDecoding.h"
#include "preview/Preview.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

bool PlainUtf8(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || at + length > text.size())
            return false;
        if (lead < 0x20 && lead != '\n' && lead != '\t')
            return false;
        if (lead == 0x7F)
            return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // No C1 control and no bidirectional mark is left raw.
        if ((c >= 0x80 && c < 0xA0) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
            c == 0x200E || c == 0x200F || c == 0x061C)
            return false;
        at += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    if (selector < 6) {
        const auto format = static_cast<kom::PictureFormat>(selector);
        const kom::DecodedPicture decoded = kom::DecodePicture(format, bytes);
        if (decoded.fault == kom::PictureFault::None) {
            const kom::RgbaPicture& picture = decoded.picture;
            Require(picture.width > 0 && picture.height > 0, "a picture has pixels");
            Require(picture.width <= kom::kPictureSideCap && picture.height <= kom::kPictureSideCap,
                    "a picture's sides are within the cap");
            Require(picture.pixels.size() == std::size_t{picture.width} * picture.height * 4,
                    "a picture holds 4 bytes for each pixel");
        } else {
            Require(decoded.picture.pixels.empty() || decoded.fault == kom::PictureFault::None,
                    "a failed picture keeps no pixels");
        }
        return 0;
    }
    static constexpr std::string_view kNames[] = {"entry.bin", "script.lua", "picture.png", "texture.dds",
                                                  "sky.tga",   "run.bat",    "a.gif",       "b.jpg"};
    kom::PreviewInput input;
    input.name = kNames[selector & 7];
    input.bytes = bytes;
    input.truncated = (selector & 0x10) != 0;
    input.wouldRun = (selector & 0x20) != 0;
    const kom::Preview preview = kom::MakePreview(input);
    Require(!preview.stopped, "no stop was asked for");
    if (preview.kind == kom::PreviewKind::Text || preview.kind == kom::PreviewKind::Hex)
        Require(PlainUtf8(preview.text), "shown text is UTF-8 with nothing raw");
    if (input.wouldRun)
        Require(preview.kind != kom::PreviewKind::Picture, "an entry the system would run is not shown as a picture");
    if (preview.kind == kom::PreviewKind::Hex)
        Require(preview.text.size() <= (kom::kHexPreviewBytes / 16) * 80, "hex shows only the first part");
    return 0;
}
