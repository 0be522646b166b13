// Streams one entry's zlib data out of an archive, in bounded memory.
#pragma once

#include "platform/Streams.h"

#include <cstdint>

namespace kom {

struct DecodedEntry {
    std::uint64_t decodedSize = 0;
    std::uint32_t streamCrc = 0;  // standard CRC-32 of all compressedSize bytes, if asked for
};

// Decodes the zlib stream at [offset, offset + compressedSize) of archive
// into out. Bytes after the stream's end are not decoded. Throws
// FormatError with zlib's text for damaged data, and "truncated entry"
// when the bytes end before the stream does.
DecodedEntry DecodeEntry(const ByteSource& archive, std::uint64_t offset, std::uint64_t compressedSize,
                         ByteSink& out, bool wantCrc = false);

} // namespace kom
