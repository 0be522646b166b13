// JPEG through libjpeg-turbo. libjpeg reports errors through error_exit,
// which longjmps here: every libjpeg call is made from DecodeJpegRows, which
// owns only C state (the decompressor, its error manager and raw pointers
// into pixels sized beforehand), so no C++ object's destructor is skipped.
#include "preview/PictureDecoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

namespace kom {
namespace {

// libjpeg's own working memory (a progressive picture's coefficients, the
// colour conversion's buffers), beyond the pixels.
constexpr long kJpegWorkingMemoryCap = 512L << 20;
// A progressive picture of more scans than this is refused: each scan
// costs a pass over the whole picture.
constexpr int kJpegScanCap = 500;

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code;
    bool cutOff;
    bool tooManyScans;
    bool stopped;
    const std::atomic<bool>* stop;
};

struct JpegProgress {
    jpeg_progress_mgr manager;
    JpegErrors* errors;
};

extern "C" void JpegErrorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->code = info->err->msg_code;
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

extern "C" void JpegMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    // Warnings only: a picture whose data ends early is filled in by
    // libjpeg, which warns JWRN_JPEG_EOF; this one is said to be cut off.
    if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF)
        errors->cutOff = true;
}

extern "C" void JpegProgressMonitor(j_common_ptr info)
{
    auto* progress = reinterpret_cast<JpegProgress*>(info->progress);
    JpegErrors* errors = progress->errors;
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kJpegScanCap) {
        errors->tooManyScans = true;
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kJpegScanCap);
        std::longjmp(errors->jump, 1);
    }
    if (StopRequested(errors->stop)) {
        errors->stopped = true;
        std::longjmp(errors->jump, 1);
    }
}

// What ReadJpegHeader learnt, for the caller to size the pixels.
struct JpegHeader {
    JDIMENSION width;
    JDIMENSION height;
    bool cmyk;
};

enum class JpegStep { Done, Failed };

// Reads up to the header; checks the size before libjpeg allocates its
// buffers for the picture (jpeg_start_decompress). Then, once the caller
// has pixels (nullptr: only the header), the rows.
JpegStep DecodeJpegRows(j_decompress_ptr info, JpegErrors* errors, const std::uint8_t* data, std::size_t size,
                        JpegHeader* header, std::uint8_t* (*allocate)(void*, JpegHeader*), void* owner)
{
    if (setjmp(errors->jump))
        return JpegStep::Failed;
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    header->width = info->image_width;
    header->height = info->image_height;
    header->cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = header->cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    std::uint8_t* pixels = allocate(owner, header);
    if (pixels == nullptr)
        return JpegStep::Done;
    jpeg_start_decompress(info);
    if (info->output_width != header->width || info->output_height != header->height ||
        info->output_components != 4) {
        std::snprintf(errors->message, sizeof errors->message, "unexpected output size");
        return JpegStep::Failed;
    }
    const std::size_t stride = std::size_t{header->width} * 4;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = pixels + stride * info->output_scanline;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return JpegStep::Done;
}

struct Allocation {
    DecodedPicture* decoded;
};

std::uint8_t* AllocatePixels(void* owner, JpegHeader* header)
{
    auto* allocation = static_cast<Allocation*>(owner);
    allocation->decoded->fault = AllocatePicture(allocation->decoded->picture, header->width, header->height);
    if (allocation->decoded->fault != PictureFault::None)
        return nullptr;
    return allocation->decoded->picture.pixels.data();
}

class JpegDecompressor {
public:
    explicit JpegDecompressor(jpeg_decompress_struct& info) : info_(info) {}
    ~JpegDecompressor() { jpeg_destroy_decompress(&info_); }
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

private:
    jpeg_decompress_struct& info_;
};

} // namespace

DecodedPicture DecodeJpeg(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop)
{
    DecodedPicture decoded;
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        decoded.fault = PictureFault::BadHeader;
        return decoded;
    }
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrors errors;
    std::memset(&errors, 0, sizeof errors);
    errors.stop = stop;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    errors.manager.emit_message = JpegMessage;
    // jpeg_create_decompress reports a failure through error_exit too.
    if (setjmp(errors.jump)) {
        decoded.fault = PictureFault::TooMuchMemory;
        return decoded;
    }
    jpeg_create_decompress(&info);
    JpegDecompressor owner(info);
    info.mem->max_memory_to_use = kJpegWorkingMemoryCap;
    JpegProgress progress;
    std::memset(&progress, 0, sizeof progress);
    progress.manager.progress_monitor = JpegProgressMonitor;
    progress.errors = &errors;
    info.progress = &progress.manager;

    JpegHeader header{};
    Allocation allocation{&decoded};
    if (DecodeJpegRows(&info, &errors, bytes.data(), bytes.size(), &header, AllocatePixels, &allocation) ==
        JpegStep::Failed) {
        decoded.picture = RgbaPicture();
        if (errors.stopped)
            decoded.fault = PictureFault::Stopped;
        else if (errors.cutOff)
            decoded.fault = PictureFault::CutOff;
        else if (errors.code == JERR_IMAGE_TOO_BIG)
            decoded.fault = PictureFault::TooLarge;
        else if (errors.tooManyScans || errors.code == JERR_NO_BACKING_STORE || errors.code == JERR_OUT_OF_MEMORY)
            decoded.fault = PictureFault::TooMuchMemory;
        else {
            decoded.fault = PictureFault::Damaged;
            decoded.detail = errors.message;
        }
        return decoded;
    }
    if (decoded.fault != PictureFault::None)
        return decoded;
    if (errors.cutOff) {
        decoded.picture = RgbaPicture();
        decoded.fault = PictureFault::CutOff;
        return decoded;
    }
    if (header.cmyk) {
        // Adobe's CMYK, as JPEG files hold it, is stored inverted.
        std::uint8_t* pixel = decoded.picture.pixels.data();
        for (std::size_t i = 0; i < decoded.picture.pixels.size(); i += 4, pixel += 4) {
            const unsigned k = pixel[3];
            pixel[0] = static_cast<std::uint8_t>(pixel[0] * k / 255);
            pixel[1] = static_cast<std::uint8_t>(pixel[1] * k / 255);
            pixel[2] = static_cast<std::uint8_t>(pixel[2] * k / 255);
            pixel[3] = 0xFF;
        }
    }
    return decoded;
}

} // namespace kom
