// Little-endian fields of picture headers, read from a span whose size the
// caller has checked first (Holds), and the reading of packed pixel masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kom::picture_bytes {

using Bytes = std::span<const std::uint8_t>;

// bytes holds size bytes from offset on, without overflow.
inline bool Holds(Bytes bytes, std::uint64_t offset, std::uint64_t size)
{
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

inline std::uint16_t Le16(Bytes bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::uint32_t Le32(Bytes bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

inline std::uint32_t Be32(Bytes bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) << 24 | static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | static_cast<std::uint32_t>(bytes[offset + 3]);
}

// One channel of a packed pixel: where its mask sits and how wide it is,
// so that the channel's value scales to 0..255.
class Channel {
public:
    explicit Channel(std::uint32_t mask) : mask_(mask)
    {
        if (mask == 0)
            return;
        while (((mask >> shift_) & 1) == 0)
            ++shift_;
        std::uint32_t bits = mask >> shift_;
        while ((bits & 1) != 0) {
            ++width_;
            bits >>= 1;
        }
        if (width_ > 8) {
            shift_ += width_ - 8;
            width_ = 8;
        }
    }
    bool Present() const { return mask_ != 0; }
    // The channel of value scaled to 0..255; fallback when there is no channel.
    std::uint8_t Of(std::uint32_t value, std::uint8_t fallback) const
    {
        if (mask_ == 0)
            return fallback;
        const std::uint32_t top = (1u << width_) - 1;
        const std::uint32_t part = (value >> shift_) & top;
        return static_cast<std::uint8_t>((part * 255 + top / 2) / top);
    }

private:
    std::uint32_t mask_;
    unsigned shift_ = 0;
    unsigned width_ = 0;
};

} // namespace kom::picture_bytes
