/*
 * Fills byte strings supplied by the caller, replacing their contents.
 */
#include "format/Bytes.h"

namespace kom {

void Int32ToBytes(std::uint32_t value, TByteArr& bytes)
{
    // Each cast keeps the low eight bits: 0x12345678 becomes 78 56 34 12.
    bytes = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

void ZeroFilledBytes(std::size_t count, TByteArr& bytes)
{
    bytes.assign(count, 0);
}

} // namespace kom
