/*
 * Builds small picture files in memory from known pixels, so that tests can decode them and
 * compare the result with what went in. PNG, JPEG, GIF and the compressed DDS blocks are encoded
 * by libraries, while BMP, TGA and the DDS header are laid out byte by byte through the Put
 * functions. Pixels are RGBA, top row first and without padding, except for GIF, which takes
 * palette indices. Each file is returned by value and no state is kept between calls. The Put
 * functions overwrite bytes that must already exist, so buffers are sized before their fields are
 * written.
 */
#include "preview/PictureFiles.h"

#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <squish.h>
#include <stdexcept>
#include <zlib.h>

namespace kom::test {

// Red follows x, green follows y and blue their sum, so swapped channels or shifted rows change
// the picture. The pixel at x = 12, y = 6 is 192, 96, 144 with alpha 207. Values wrap in larger
// pictures, red from x = 16 on.
ByteVector PatternPixels(std::uint32_t width, std::uint32_t height, bool withAlpha)
{
    ByteVector rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 16);
            p[1] = static_cast<std::uint8_t>(y * 16);
            p[2] = static_cast<std::uint8_t>((x + y) * 8);
            p[3] = withAlpha ? static_cast<std::uint8_t>(255 - x * 4) : 255;
        }
    return rgba;
}

ByteVector MakePng(std::uint32_t width, std::uint32_t height, const ByteVector& rgba)
{
    png_image image;
    // libpng expects the fields that are not set below to be zero.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, this call only reports the size needed; the second call writes. A row stride
    // of 0 means rows packed without gaps.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    ByteVector png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    // The second call sets size to the bytes really written, so the buffer is cut to that.
    png.resize(size);
    return png;
}

ByteVector MakeJpeg(std::uint32_t width, std::uint32_t height, const ByteVector& rgba)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer of size 0 makes libjpeg allocate the output itself and grow it as needed.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    // An input layout of libjpeg-turbo that reads four bytes a pixel and ignores the alpha. It
    // must be set before jpeg_set_defaults, which picks the file's colour space from it.
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < height) {
        JSAMPROW row = const_cast<std::uint8_t*>(&rgba[std::size_t{info.next_scanline} * width * 4]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // out and size are final only after jpeg_finish_compress. The buffer belongs to the caller and
    // came from malloc, hence the copy and the free.
    ByteVector jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

namespace {

// giflib calls this for each piece of output. UserData is the vector given to EGifOpen, and
// returning the full size tells giflib that everything was written.
int GifWrite(GifFileType* gif, const GifByteType* data, int size)
{
    auto* out = static_cast<ByteVector*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

} // namespace

ByteVector MakeGif(std::uint32_t width, std::uint32_t height, const ByteVector& indices, const ByteVector& palette)
{
    ByteVector out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    if (gif == nullptr)
        throw std::runtime_error("EGifOpen");
    const int colours = static_cast<int>(palette.size() / 3);
    // giflib makes maps only for a power of two colours and returns null for other counts, so the
    // palette must have 2, 4, 8 and so on up to 256 entries.
    ColorMapObject* map = GifMakeMapObject(colours, nullptr);
    for (int i = 0; i < colours; ++i)
        map->Colors[i] = GifColorType{palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
    EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map);
    // No local map is given, so the image uses the global one from the screen descriptor.
    EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), false, nullptr);
    for (std::uint32_t y = 0; y < height; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(&indices[std::size_t{y} * width]), static_cast<int>(width));
    GifFreeMapObject(map);
    // Closing writes the end of the file and frees gif, so out is complete only after it.
    EGifCloseFile(gif, &error);
    return out;
}

// Low byte first; bits above the sixteenth are dropped.
void PutLe16(ByteVector& bytes, std::size_t offset, std::uint32_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(ByteVector& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// High byte first, as PNG stores its numbers: 13 becomes 00 00 00 0D.
void PutBe32(ByteVector& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

ByteVector MakeBmp(std::uint32_t width, std::uint32_t height, const ByteVector& rgba, unsigned bits)
{
    // Rows are padded to a multiple of 4 bytes: 13 pixels of 24 bits give (312 + 31) / 32 = 10
    // words, so 40 bytes.
    const std::size_t stride = (std::size_t{width} * bits + 31) / 32 * 4;
    // 14 bytes of file header and 40 of info header come before the pixels. Fields not written
    // below stay 0, among them the compression, which means plain pixels.
    ByteVector bmp(54 + stride * height);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
    PutLe32(bmp, 10, 54);
    PutLe32(bmp, 14, 40);
    PutLe32(bmp, 18, width);
    PutLe32(bmp, 22, height);
    PutLe16(bmp, 26, 1);
    PutLe16(bmp, 28, bits);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // A positive height means that the bottom row is stored first, so file row 0 takes the
            // picture's last row.
            const std::uint8_t* p = &rgba[(std::size_t{height - 1 - y} * width + x) * 4];
            std::uint8_t* out = &bmp[54 + y * stride + x * (bits / 8)];
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            if (bits == 32)
                out[3] = 0;
        }
    return bmp;
}

ByteVector MakeTga(std::uint32_t width, std::uint32_t height, const ByteVector& rgba, bool rle)
{
    ByteVector tga(18);
    // Type 10 is true colour in runs, type 2 true colour as it is.
    tga[2] = rle ? 10 : 2;
    PutLe16(tga, 12, width);
    PutLe16(tga, 14, height);
    tga[16] = 32;
    tga[17] = 0x20 | 8; // top row first, 8 alpha bits
    const auto pixel = [&](std::size_t i) {
        const std::uint8_t* p = &rgba[i * 4];
        tga.insert(tga.end(), {p[2], p[1], p[0], p[3]});
    };
    const std::size_t count = std::size_t{width} * height;
    if (!rle) {
        for (std::size_t i = 0; i < count; ++i)
            pixel(i);
        return tga;
    }
    // Runs of equal pixels, pixels as they are otherwise, one at a time.
    for (std::size_t i = 0; i < count;) {
        // A packet's length is kept less one in seven bits, so a run stops at 128. Five equal
        // pixels become the byte 0x84 and one pixel.
        std::size_t run = 1;
        while (i + run < count && run < 128 && std::memcmp(&rgba[i * 4], &rgba[(i + run) * 4], 4) == 0)
            ++run;
        if (run > 1) {
            tga.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            pixel(i);
            i += run;
        } else {
            // A header of 0 means one pixel follows as it is.
            tga.push_back(0);
            pixel(i);
            ++i;
        }
    }
    return tga;
}

ByteVector MakeDds(std::uint32_t width, std::uint32_t height, const ByteVector& rgba, std::string_view fourCc)
{
    // The 4-byte magic and a header of 124 bytes; fields not set below stay 0.
    ByteVector dds(128);
    std::memcpy(dds.data(), "DDS ", 4);
    PutLe32(dds, 4, 124);
    PutLe32(dds, 8, 0x1 | 0x2 | 0x4 | 0x1000);
    PutLe32(dds, 12, height);
    PutLe32(dds, 16, width);
    PutLe32(dds, 28, 1);
    PutLe32(dds, 76, 32);
    if (!fourCc.empty()) {
        // Any code other than DXT1 and DXT3 is compressed as DXT5, though the code itself is
        // written to the header as given.
        const int flags = fourCc == "DXT1" ? squish::kDxt1 : fourCc == "DXT3" ? squish::kDxt3 : squish::kDxt5;
        PutLe32(dds, 80, 0x4);
        std::memcpy(&dds[84], fourCc.data(), 4);
        // Sides are rounded up to whole 4×4 blocks: 10 × 6 takes 3 × 2 blocks, 48 bytes in DXT1 at
        // 8 a block and 96 in the other two at 16.
        const int size = squish::GetStorageRequirements(static_cast<int>(width), static_cast<int>(height), flags);
        PutLe32(dds, 20, static_cast<std::uint32_t>(size));
        dds.resize(128 + static_cast<std::size_t>(size));
        squish::CompressImage(rgba.data(), static_cast<int>(width), static_cast<int>(height), &dds[128],
                              flags | squish::kColourRangeFit);
        return dds;
    }
    PutLe32(dds, 80, 0x40 | 0x1);
    PutLe32(dds, 88, 32);
    // Read as little-endian words, these masks put blue in the first byte and alpha in the last,
    // which is the order the loop below appends.
    PutLe32(dds, 92, 0x00FF0000);
    PutLe32(dds, 96, 0x0000FF00);
    PutLe32(dds, 100, 0x000000FF);
    PutLe32(dds, 104, 0xFF000000);
    PutLe32(dds, 20, width * 4);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        dds.insert(dds.end(), {p[2], p[1], p[0], p[3]});
    }
    return dds;
}

// Lays out length, type, data and CRC. The type must have four characters, since four are copied.
ByteVector PngChunk(std::string_view type, const ByteVector& data)
{
    ByteVector chunk(8);
    PutBe32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::memcpy(&chunk[4], type.data(), 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, while the length counts the data
    // alone: an IHDR states 13, is summed over 17 bytes and takes 25 in all.
    uLong crc = crc32(0, &chunk[4], static_cast<uInt>(4 + data.size()));
    chunk.resize(chunk.size() + 4);
    PutBe32(chunk, chunk.size() - 4, static_cast<std::uint32_t>(crc));
    return chunk;
}

} // namespace kom::test
