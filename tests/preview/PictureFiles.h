// Sound pictures of every format the preview reads, made in memory with
// the libraries' own encoders (libpng, libjpeg, giflib, libsquish) or, for
// the formats no library writes, field by field; and the pieces hostile
// files are made of.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kom::test {

using ByteVector = std::vector<std::uint8_t>;

// A picture of width × height with a pattern: each pixel differs from its
// neighbours, alpha varies where asked.
ByteVector PatternPixels(std::uint32_t width, std::uint32_t height, bool withAlpha);

ByteVector MakePng(std::uint32_t width, std::uint32_t height, const ByteVector& rgba);
// A JPEG of the RGB channels, at quality 100.
ByteVector MakeJpeg(std::uint32_t width, std::uint32_t height, const ByteVector& rgba);
// A GIF of indices into a palette of RGB triplets.
ByteVector MakeGif(std::uint32_t width, std::uint32_t height, const ByteVector& indices, const ByteVector& palette);
// A 24- or 32-bit bottom-up BMP (40-byte header).
ByteVector MakeBmp(std::uint32_t width, std::uint32_t height, const ByteVector& rgba, unsigned bits);
// A true-colour TGA, 32 bits with 8 alpha bits, stored as it is or RLE.
ByteVector MakeTga(std::uint32_t width, std::uint32_t height, const ByteVector& rgba, bool rle);
// A DDS of BC1 (DXT1), BC2 (DXT3) or BC3 (DXT5) blocks made by libsquish,
// or of A8R8G8B8 pixels (fourCc empty).
ByteVector MakeDds(std::uint32_t width, std::uint32_t height, const ByteVector& rgba, std::string_view fourCc);

// A PNG chunk with its CRC.
ByteVector PngChunk(std::string_view type, const ByteVector& data);
void PutLe16(ByteVector& bytes, std::size_t offset, std::uint32_t value);
void PutLe32(ByteVector& bytes, std::size_t offset, std::uint32_t value);
void PutBe32(ByteVector& bytes, std::size_t offset, std::uint32_t value);

} // namespace kom::test
