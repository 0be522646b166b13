// PNG through libpng. libpng reports errors by longjmp: every call of it is
// made from the two functions below, which own only C state (the png_struct,
// the source and raw pointers into pixels sized beforehand), so that no C++
// object's destructor is ever skipped.
#include "preview/PictureDecoding.h"
#include "preview/PictureBytes.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace kom {
namespace {

using namespace picture_bytes;

// Text, colour profile and other ancillary chunks libpng decompresses are
// held to this many bytes each, and to this many chunks.
constexpr png_alloc_size_t kChunkByteCap = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kChunkCountCap = 256;

struct PngState {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    bool cutOff = false;
    char message[256] = {};
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int passes = 1;
};

extern "C" void PngRead(png_structp png, png_bytep out, size_t size)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (size > state->size - state->at) {
        state->cutOff = true;
        png_error(png, "cut off");
    }
    std::memcpy(out, state->data + state->at, size);
    state->at += size;
}

extern "C" void PngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp) {}

// The header, the limits and the transforms to 8-bit RGBA. Returns false
// when libpng refused the data (state->message says why).
bool ReadPngHeader(PngState* state)
{
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    png_set_read_fn(state->png, state, PngRead);
    png_set_user_limits(state->png, kPictureSideCap, kPictureSideCap);
    png_set_chunk_malloc_max(state->png, kChunkByteCap);
    png_set_chunk_cache_max(state->png, kChunkCountCap);
    png_read_info(state->png, state->info);
    state->width = png_get_image_width(state->png, state->info);
    state->height = png_get_image_height(state->png, state->info);
    const int depth = png_get_bit_depth(state->png, state->info);
    const int colour = png_get_color_type(state->png, state->info);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(state->png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(state->png);
    if (png_get_valid(state->png, state->info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(state->png);
    if (depth == 16)
        png_set_scale_16(state->png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(state->png);
    png_set_add_alpha(state->png, 0xFF, PNG_FILLER_AFTER);
    state->passes = png_set_interlace_handling(state->png);
    png_read_update_info(state->png, state->info);
    return true;
}

// The rows into pixels (4 * width * height bytes). Returns false when
// libpng refused the data; *stopped when the stop flag ended it.
bool ReadPngRows(PngState* state, std::uint8_t* pixels, const std::atomic<bool>* stop, bool* stopped)
{
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    const std::size_t stride = std::size_t{state->width} * 4;
    for (int pass = 0; pass < state->passes; ++pass)
        for (png_uint_32 y = 0; y < state->height; ++y) {
            if ((y & 63) == 0 && StopRequested(stop)) {
                *stopped = true;
                return true;
            }
            png_read_row(state->png, pixels + stride * y, nullptr);
        }
    return true;
}

class PngReader {
public:
    explicit PngReader(PngState& state) : state_(state)
    {
        state_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state_, PngError, PngWarning);
        if (state_.png != nullptr)
            state_.info = png_create_info_struct(state_.png);
    }
    ~PngReader() { png_destroy_read_struct(&state_.png, state_.info != nullptr ? &state_.info : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    bool Valid() const { return state_.png != nullptr && state_.info != nullptr; }

private:
    PngState& state_;
};

DecodedPicture Fault(PictureFault fault, std::string detail = {})
{
    DecodedPicture decoded;
    decoded.fault = fault;
    decoded.detail = std::move(detail);
    return decoded;
}

} // namespace

DecodedPicture DecodePng(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop)
{
    // The signature, then IHDR's width and height, checked here before libpng
    // sees them: a picture past the caps is said to be one.
    constexpr std::size_t kIhdrEnd = 8 + 8 + 13;
    if (!Holds(bytes, 0, kIhdrEnd) || png_sig_cmp(bytes.data(), 0, 8) != 0 || std::memcmp(&bytes[12], "IHDR", 4) != 0)
        return Fault(PictureFault::BadHeader);
    const std::uint32_t width = Be32(bytes, 16);
    const std::uint32_t height = Be32(bytes, 20);
    if (const PictureFault fault = CheckPictureSize(width, height); fault != PictureFault::None)
        return Fault(fault);

    PngState state;
    state.data = bytes.data();
    state.size = bytes.size();
    PngReader reader(state);
    if (!reader.Valid())
        return Fault(PictureFault::TooMuchMemory);
    if (!ReadPngHeader(&state))
        return Fault(state.cutOff ? PictureFault::CutOff : PictureFault::Damaged, state.message);
    if (png_get_rowbytes(state.png, state.info) != std::size_t{state.width} * 4)
        return Fault(PictureFault::Unsupported);
    DecodedPicture decoded;
    decoded.fault = AllocatePicture(decoded.picture, state.width, state.height);
    if (decoded.fault != PictureFault::None)
        return decoded;
    bool stopped = false;
    if (!ReadPngRows(&state, decoded.picture.pixels.data(), stop, &stopped))
        return Fault(state.cutOff ? PictureFault::CutOff : PictureFault::Damaged, state.message);
    if (stopped)
        return Fault(PictureFault::Stopped);
    return decoded;
}

} // namespace kom
