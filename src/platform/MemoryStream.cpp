/*
 * Keeps one position for reads and writes over a vector that grows on demand, so writing and then
 * reading back needs SetPosition in between.
 */
#include "platform/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace kom {

std::size_t MemoryStream::Read(void* data, std::size_t size)
{
    // SetPosition accepts positions past the end; without this test the subtraction below would
    // wrap.
    if (position_ >= bytes_.size())
        return 0;
    const std::size_t count = std::min(size, bytes_.size() - position_);
    std::memcpy(data, bytes_.data() + position_, count);
    position_ += count;
    return count;
}

void MemoryStream::Write(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    // A gap before the position is filled with zeros.
    if (position_ + size > bytes_.size())
        bytes_.resize(position_ + size);
    std::memcpy(bytes_.data() + position_, data, size);
    position_ += size;
}

void MemoryStream::Clear() noexcept
{
    bytes_.clear();
    position_ = 0;
}

void MemoryStream::LoadFromStream(const MemoryStream& other)
{
    if (this == &other) {
        position_ = 0;
        return;
    }
    bytes_ = other.bytes_;
    position_ = 0;
}

} // namespace kom
