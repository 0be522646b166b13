// Whether an entry of an archive decodes to exactly the bytes of a file,
// found by decoding (far cheaper than compressing the file again).
#pragma once

#include "format/EntryDecoder.h"
#include "platform/Streams.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kom {

// An entry's data set against a file's bytes.
struct ContentComparison {
    // The standard CRC-32 of the entry's compressedSize bytes when its zlib
    // stream decodes completely to exactly the file's bytes.
    std::optional<std::uint32_t> sameCrc;
    // Why the entry's data does not decode (damaged, truncated); sameCrc is
    // then empty. A difference does not hide damage: past it the entry is
    // still decoded to its end (a damaged literal differs long before the
    // stream's checksum tells it).
    std::optional<std::string> damage;
};

// Whether an entry decodes to exactly content's bytes, in number and value.
// Errors in reading content (an Error) pass through.
ContentComparison SameContent(const ByteSource& archive, const EntrySpan& span, const ByteSource& content);

// How two entries, of the same archive or of two, compare.
struct EntriesComparison {
    bool same = false;
    // Where data that had to be decoded did not decode: which entry (0 the
    // first, 1 the second) and why; same is then false.
    std::optional<int> damagedSide;
    std::string damage;
};

// Whether two entries hold the same bytes. Entries whose stored bytes are
// equal are the same without being decoded; otherwise both are decoded side
// by side, in bounded memory, up to the first difference.
EntriesComparison CompareEntries(const ByteSource& first, const EntrySpan& firstSpan, const ByteSource& second,
                                 const EntrySpan& secondSpan);

} // namespace kom
