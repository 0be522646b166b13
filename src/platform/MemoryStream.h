// A growable byte sequence with a position.
#pragma once

#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kom {

class MemoryStream final : public ByteSink {
public:
    // Reads up to size bytes at the position, which advances.
    std::size_t Read(void* data, std::size_t size);
    // Writes at the position, which advances; writing past the end grows the stream.
    void Write(const void* data, std::size_t size) override;

    std::size_t Size() const noexcept { return bytes_.size(); }
    std::size_t Position() const noexcept { return position_; }
    void SetPosition(std::size_t position) noexcept { position_ = position; }
    void Clear() noexcept;
    // Replaces the content with the whole of other, from its first byte.
    void LoadFromStream(const MemoryStream& other);

    const std::uint8_t* Data() const noexcept { return bytes_.data(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

} // namespace kom
