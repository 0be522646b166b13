// Decodes the window's JPEG pictures. Knows nothing of Windows: libjpeg's
// `boolean` and the one in the Windows headers cannot meet in one file.
#pragma once

#include <cstddef>
#include <vector>

struct TDecodedPicture {
    int width = 0;
    int height = 0;
    // Rows top to bottom, three bytes a pixel in blue, green, red order, each
    // row padded to a multiple of four bytes: the layout of a 24-bit DIB.
    std::vector<unsigned char> pixels;
    std::size_t rowBytes = 0;
};

// Throws std::runtime_error naming `name` when the bytes are not a JPEG
// picture libjpeg decodes without complaint.
TDecodedPicture DecodeJpeg(const unsigned char* data, std::size_t size, const char* name);
