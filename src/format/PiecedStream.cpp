#include "format/PiecedStream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace kom {

std::array<std::uint8_t, 2> PiecedStreamHeader()
{
    // Method 8 with a 32 KiB window (0x78), level class "default" (2 << 6),
    // no dictionary, check bits making the pair a multiple of 31.
    constexpr unsigned kCmf = 0x78;
    constexpr unsigned kFlevel = 2u << 6;
    constexpr unsigned kFlg = kFlevel + (31 - (kCmf * 256 + kFlevel) % 31) % 31;
    static_assert((kCmf * 256 + kFlg) % 31 == 0);
    return {static_cast<std::uint8_t>(kCmf), static_cast<std::uint8_t>(kFlg)};
}

std::array<std::uint8_t, 4> PiecedStreamTrailer(std::uint32_t adler)
{
    return {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
            static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
}

std::uint32_t PieceAdler(const void* data, std::size_t size)
{
    uLong adler = adler32(0, nullptr, 0);
    const auto* next = static_cast<const Bytef*>(data);
    while (size > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
        adler = adler32(adler, next, chunk);
        next += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(adler);
}

std::uint32_t AdlerChain(std::uint32_t first, std::uint32_t second, std::uint64_t length2)
{
    // A piece is far shorter than z_off_t reaches on every system.
    return static_cast<std::uint32_t>(adler32_combine(first, second, static_cast<z_off_t>(length2)));
}

} // namespace kom
