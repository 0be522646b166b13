// Byte strings and the little-endian words of the archive header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kom {

using TByteArr = std::vector<std::uint8_t>;

// bytes becomes the 4-byte little-endian image of value.
void Int32ToBytes(std::uint32_t value, TByteArr& bytes);
// bytes becomes count zero bytes.
void ZeroFilledBytes(std::size_t count, TByteArr& bytes);

inline std::uint32_t LoadLe32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace kom
