// GIF through giflib, line by line (DGifGetLine), so that nothing is
// allocated for a frame before its size is checked: only the first frame,
// drawn onto the logical screen.
#include "preview/PictureDecoding.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <vector>

namespace kom {
namespace {

// The file in memory and how far giflib has read it; at never exceeds size.
struct GifSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

// Called by giflib for its input, hence the C linkage. At the end of the data it returns fewer
// bytes than asked for, which giflib reports as a read error and Fault turns into CutOff.
extern "C" int GifRead(GifFileType* gif, GifByteType* out, int size)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    // A negative size counts as 0. The subtraction cannot wrap, because at grows only by counts
    // limited here.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(size, 0)), source->size - source->at);
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
    return static_cast<int>(count);
}

// Closes the giflib handle on every way out of DecodeGif. It cannot be copied, since two owners
// would close the same handle twice.
class GifFile {
public:
    explicit GifFile(GifFileType* gif) : gif_(gif) {}
    ~GifFile()
    {
        if (gif_ != nullptr)
            DGifCloseFile(gif_, nullptr);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
    GifFileType* operator->() const { return gif_; }
    GifFileType* Get() const { return gif_; }

private:
    GifFileType* gif_;
};

// Translates giflib's error codes; one with no fault of its own here becomes Damaged, with
// giflib's wording as the detail.
DecodedPicture Fault(int error)
{
    DecodedPicture decoded;
    switch (error) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
        decoded.fault = PictureFault::CutOff;
        break;
    case D_GIF_ERR_NOT_GIF_FILE:
    case D_GIF_ERR_NO_SCRN_DSCR:
    case D_GIF_ERR_NO_IMAG_DSCR:
    case D_GIF_ERR_NO_COLOR_MAP:
        decoded.fault = PictureFault::BadHeader;
        break;
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        decoded.fault = PictureFault::TooMuchMemory;
        break;
    default: {
        decoded.fault = PictureFault::Damaged;
        const char* words = GifErrorString(error);
        // GifErrorString gives null for a code it does not know, and a string must not be built
        // from null.
        decoded.detail = words != nullptr ? words : "?";
        break;
    }
    }
    return decoded;
}

DecodedPicture Fault(PictureFault fault)
{
    DecodedPicture decoded;
    decoded.fault = fault;
    return decoded;
}

} // namespace

DecodedPicture DecodeGif(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop)
{
    // giflib reads any "GIF" header; only the two versions there are are read here.
    if (bytes.size() < 6 || (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0))
        return Fault(PictureFault::BadHeader);
    // Declared before gif so that it outlives it: giflib keeps the pointer and reads through it
    // until the file is closed.
    GifSource source{bytes.data(), bytes.size(), 0};
    int error = 0;
    // A failed open leaves no handle to ask, so its code comes back in error; later failures are
    // read from gif->Error while the handle is still open.
    GifFile gif(DGifOpen(&source, GifRead, &error));
    if (gif.Get() == nullptr)
        return Fault(error);
    // This value is negative and so equals no pixel index; without a graphics control extension
    // every pixel is drawn.
    int transparent = NO_TRANSPARENT_COLOR;
    // Walks the records up to the first image descriptor, picking up the transparent colour on the
    // way. An end mark before any image is a bad header.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.Get(), &type) == GIF_ERROR)
            return Fault(gif->Error);
        if (type == TERMINATE_RECORD_TYPE)
            return Fault(PictureFault::BadHeader);
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.Get(), &code, &extension) == GIF_ERROR)
                return Fault(gif->Error);
            // The first byte of an extension block is its length and the data follows it. If
            // several control blocks come before the frame, the last valid one counts.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr && extension[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            // The remaining sub-blocks have to be read up to the null that ends them, or the next
            // record type would be taken from the middle of the extension.
            while (extension != nullptr)
                if (DGifGetExtensionNext(gif.Get(), &extension) == GIF_ERROR)
                    return Fault(gif->Error);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            return Fault(PictureFault::BadHeader);
        if (DGifGetImageDesc(gif.Get()) == GIF_ERROR)
            return Fault(gif->Error);
        break;
    }

    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
        return Fault(PictureFault::BadHeader);
    // The frame's own size bounds its line buffer and the rows read.
    if (const PictureFault fault = CheckPictureSize(std::uint64_t(frame.Width), std::uint64_t(frame.Height));
        fault != PictureFault::None)
        return Fault(fault);
    // The frame's own colour map takes precedence over the one shared by the whole file.
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr)
        return Fault(PictureFault::BadHeader);
    // A screen of no size is that of the first frame.
    const std::uint64_t width = gif->SWidth > 0 ? std::uint64_t(gif->SWidth) : std::uint64_t(frame.Left) + frame.Width;
    // Each side falls back separately: with no screen height, a frame at Top 4 with Height 16
    // gives 20 rows.
    const std::uint64_t height =
        gif->SHeight > 0 ? std::uint64_t(gif->SHeight) : std::uint64_t(frame.Top) + frame.Height;
    DecodedPicture decoded;
    // The screen may be far larger than the frame checked above, so its own size has to pass here
    // before anything is drawn.
    decoded.fault = AllocatePicture(decoded.picture, width, height);
    if (decoded.fault != PictureFault::None)
        return decoded;

    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // An interlaced frame stores its rows in four passes. For 10 rows they are 0, 8; then 4; then
    // 2, 6; then 1, 3, 5, 7, 9, so each row comes exactly once.
    static constexpr int kInterlacedStart[] = {0, 4, 2, 1};
    static constexpr int kInterlacedStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    std::uint8_t* pixels = decoded.picture.pixels.data();
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? kInterlacedStart[pass] : 0;
        const int step = frame.Interlace ? kInterlacedStep[pass] : 1;
        for (int row = start; row < frame.Height; row += step) {
            if ((row & 63) == 0 && StopRequested(stop))
                return Fault(PictureFault::Stopped);
            // Lines can only be read in the order they are stored, so a row that falls below the
            // screen is still decoded before it is skipped.
            if (DGifGetLine(gif.Get(), line.data(), frame.Width) == GIF_ERROR)
                return Fault(gif->Error);
            const std::uint64_t y = std::uint64_t(frame.Top) + row;
            if (y >= height)
                continue;
            for (int x = 0; x < frame.Width; ++x) {
                const std::uint64_t at = std::uint64_t(frame.Left) + x;
                const int index = line[static_cast<std::size_t>(x)];
                // A pixel right of the screen, of the transparent colour or without an entry in
                // the colour map stays as allocated. The last test also keeps the lookup below
                // within the map.
                if (at >= width || index == transparent || index >= colours->ColorCount)
                    continue;
                std::uint8_t* pixel = pixels + (y * width + at) * 4;
                const GifColorType& colour = colours->Colors[index];
                pixel[0] = colour.Red;
                pixel[1] = colour.Green;
                pixel[2] = colour.Blue;
                pixel[3] = 0xFF;
            }
        }
    }
    return decoded;
}

} // namespace kom
