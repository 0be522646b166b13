/*
 * Copies bytes out of borrowed memory at a given offset, cut short at its end, without keeping a
 * position.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cstring>

namespace kom {

std::size_t MemorySource::ReadAt(std::uint64_t offset, void* data, std::size_t size) const
{
    if (offset >= size_)
        return 0;
    const std::size_t count = std::min<std::uint64_t>(size, size_ - offset);
    std::memcpy(data, data_ + offset, count);
    return count;
}

} // namespace kom
