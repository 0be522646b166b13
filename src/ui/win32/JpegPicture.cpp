#include "ui/win32/JpegPicture.h"

#include "platform/Translation.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo is needed: the pictures are decoded straight into BGR order"
#endif

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return; it jumps back to Decode instead. No object with a destructor lives
// in the frames it skips.
struct TJpegSession {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    std::jmp_buf failed;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Fail(j_common_ptr info)
{
    auto* session = reinterpret_cast<TJpegSession*>(info->client_data);
    (*info->err->format_message)(info, session->message);
    std::longjmp(session->failed, 1);
}

// False, with session.message set, when libjpeg gives up.
bool Decode(TJpegSession& session, const unsigned char* data, std::size_t size, TDecodedPicture& picture)
{
    jpeg_decompress_struct& info = session.info;
    info.err = jpeg_std_error(&session.errors);
    session.errors.error_exit = Fail;
    info.client_data = &session;
    session.message[0] = '\0';
    if (setjmp(session.failed) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);

    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.rowBytes = (static_cast<std::size_t>(info.output_width) * 3 + 3) & ~std::size_t{3};
    picture.pixels.assign(picture.rowBytes * info.output_height, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.pixels.data() + picture.rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // A damaged picture decodes with warnings; a built-in one must not.
    const bool clean = session.errors.num_warnings == 0;
    if (!clean)
        std::snprintf(session.message, sizeof session.message, "%s", _("damaged data"));
    jpeg_destroy_decompress(&info);
    return clean;
}

} // namespace

TDecodedPicture DecodeJpeg(const unsigned char* data, std::size_t size, const char* name)
{
    TDecodedPicture picture;
    TJpegSession session{};
    if (!Decode(session, data, size, picture))
        throw std::runtime_error(kom::Fill(_("the built-in picture {0} cannot be decoded: {1}"), {name, session.message}));
    return picture;
}
