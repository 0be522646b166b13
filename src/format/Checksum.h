// The running checksum of an archive: the CRC-32 register (reflected
// polynomial 0xEDB88320) without its initial and final inversion, carried
// from each entry's compressed bytes to the next entry's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kom {

// Advances register over length bytes at data.
void ChecksumUpdate(const void* data, std::size_t length, std::uint32_t& reg);

// The register after a stream of length bytes whose own standard CRC-32 is
// streamCrc, starting from reg; lets streams be summed apart and chained in order.
std::uint32_t ChecksumChain(std::uint32_t reg, std::uint32_t streamCrc, std::uint64_t length);

// The standard CRC-32 of a stream of length bytes that takes the register
// from before to after (the inverse of ChecksumChain): an entry carried
// into another archive as it lies keeps its own link of the chain, right or
// wrong, without its bytes being read.
std::uint32_t StreamCrcBetween(std::uint32_t before, std::uint32_t after, std::uint64_t length);

// The standard CRC-32 of a buffer, to feed ChecksumChain.
std::uint32_t StreamCrc(std::uint32_t crc, const void* data, std::size_t length);

// Where the CheckSum chain stands between two entries, walked in table
// order: the register the entry before states (its CheckSum; nullopt where
// that is missing or no number; 0 before the first entry), and the one that
// entries' bytes give, where every stated value that follows from its
// entry's bytes is taken as right.
struct ChainPoint {
    std::optional<std::uint32_t> stated = 0;
    std::uint32_t computed = 0;
    // The data of the entry before decodes: its bytes are as written, so
    // the register computed from them is right even where its CheckSum was
    // changed. Where it does not, its bytes are damaged, and its CheckSum
    // is what tells where the chain stood.
    bool intact = true;

    // The register the next entry's link starts from: the stated one where
    // there is one.
    std::uint32_t From() const { return stated.value_or(computed); }
    // The register the entries' bytes give, from the last stated value
    // taken as right: the computed one after data that decodes, else From().
    std::uint32_t Base() const { return intact ? computed : From(); }
    // How far the register the next link starts from lies from the one
    // the bytes give: 0 unless the entry before is intact and its CheckSum
    // is wrong.
    std::uint32_t Gap() const { return From() ^ Base(); }
};

// One entry's link: the entry holds length bytes whose standard CRC-32 is
// streamCrc, and its CheckSum states `stated` (nullopt: missing or no
// number).
struct ChainLink {
    std::uint32_t expected = 0;   // what the bytes give, from before.Base()
    // The CheckSum follows from the bytes, from the register either stated
    // or computed before it: damaged data leaves the stated one right, a
    // changed CheckSum the computed one, so an entry is never blamed for its
    // neighbour's fault (nor for two changed CheckSums before it: the
    // computed register goes on from the bytes of each entry whose data
    // decodes).
    bool follows = false;
    ChainPoint after;
};

// The one rule of what a link of the chain is: verify blames the entries
// whose link does not follow, and an edit keeps each link it carries over
// (KeptLinkCrc) by the same rule. intact: the entry's data decodes; it
// matters only where the link does not follow (after.intact).
ChainLink FollowLink(const ChainPoint& before, std::optional<std::uint32_t> stated, std::uint32_t streamCrc,
                     std::uint64_t length, bool intact);

// The stream CRC an edit chains for an entry it carries over as it lies,
// found at `before` in the archive it comes from, so that verify finds it
// in the new archive as in the old one, and the entries after it too. gap:
// before.Gap() of the new archive at the place it lands (0 after an entry
// written from a file, or one whose link follows). Its own CRC when its
// link follows from the register stated before it (it then follows
// wherever it lands); otherwise the CRC that puts its CheckSum as far from
// the register the new bytes give as it lay from the old one (a link that
// followed from the bytes still follows, a wrong one stays as wrong), and
// for a CheckSum that is no number the CRC that carries the chain on from
// the bytes.
std::uint32_t KeptLinkCrc(const ChainPoint& before, std::optional<std::uint32_t> stated, std::uint32_t streamCrc,
                          std::uint64_t length, std::uint32_t gap);

} // namespace kom
