#include "format/Checksum.h"

#include <zlib.h>
#ifdef KOM_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <limits>

namespace kom {

// CRC-32 as zlib and libdeflate compute it inverts the register on the way in
// and on the way out; complementing around it gives the plain register update.
void ChecksumUpdate(const void* data, std::size_t length, std::uint32_t& reg)
{
#ifdef KOM_HAVE_LIBDEFLATE
    // The same CRC-32 as zlib's, a few times faster.
    reg = ~libdeflate_crc32(~reg, data, length);
#else
    const auto* bytes = static_cast<const Bytef*>(data);
    uLong crc = ~reg & 0xFFFFFFFFu;
    while (length > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(length, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        length -= chunk;
    }
    reg = static_cast<std::uint32_t>(~crc);
#endif
}

std::uint32_t StreamCrc(std::uint32_t crc, const void* data, std::size_t length)
{
    std::uint32_t reg = ~crc;
    ChecksumUpdate(data, length, reg);
    return ~reg;
}

std::uint32_t ChecksumChain(std::uint32_t reg, std::uint32_t streamCrc, std::uint64_t length)
{
    // Streams are below 2 GiB, so z_off_t holds the length on every system.
    return ~static_cast<std::uint32_t>(crc32_combine(~reg & 0xFFFFFFFFu, streamCrc, static_cast<z_off_t>(length)));
}

std::uint32_t StreamCrcBetween(std::uint32_t before, std::uint32_t after, std::uint64_t length)
{
    // crc32_combine(a, b, n) is a shifted over n zero bytes, exclusive-or b.
    const auto shifted = static_cast<std::uint32_t>(crc32_combine(~before & 0xFFFFFFFFu, 0, static_cast<z_off_t>(length)));
    return ~after ^ shifted;
}

ChainLink FollowLink(const ChainPoint& before, std::optional<std::uint32_t> stated, std::uint32_t streamCrc,
                     std::uint64_t length, bool intact)
{
    ChainLink link;
    link.expected = ChecksumChain(before.Base(), streamCrc, length);
    const std::uint32_t alternative = ChecksumChain(before.From(), streamCrc, length);
    link.follows = stated && (*stated == link.expected || *stated == alternative);
    link.after.stated = stated;
    link.after.computed = link.follows ? *stated : link.expected;
    link.after.intact = link.follows || intact;
    return link;
}

std::uint32_t KeptLinkCrc(const ChainPoint& before, std::optional<std::uint32_t> stated, std::uint32_t streamCrc,
                          std::uint64_t length, std::uint32_t gap)
{
    if (stated && *stated == ChecksumChain(before.From(), streamCrc, length))
        return streamCrc;
    // Chaining one CRC from register r instead of b moves the result by
    // r ^ b shifted over length zero bytes. The new archive chains from its
    // From(), gap away from its base: so the CheckSum written lies as far
    // from what the bytes give there as it lay in the old archive.
    const std::uint32_t target = stated.value_or(ChecksumChain(before.Base(), streamCrc, length));
    return StreamCrcBetween(gap ^ before.Base(), target, length);
}

} // namespace kom
