// The running checksum of an archive: the CRC-32 register (reflected
// polynomial 0xEDB88320) without its initial and final inversion, carried
// from each entry's compressed bytes to the next entry's.
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace kom
