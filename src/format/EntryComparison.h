// Whether an entry of an archive decodes to exactly the bytes of a file,
// found by decoding (far cheaper than compressing the file again).
#pragma once

#include "format/EntryDecoder.h"
#include "platform/Streams.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kom {

// The standard CRC-32 of the entry's compressedSize bytes when its zlib
// stream decodes completely to exactly content's bytes; nullopt when the
// bytes differ anywhere, in number or value, or when the entry's data is
// damaged or truncated. Decoding stops at the first difference. Errors in
// reading content (an Error) pass through.
std::optional<std::uint32_t> SameContent(const ByteSource& archive, const EntrySpan& span, const ByteSource& content);

// How two entries, of the same archive or of two, compare.
struct EntriesComparison {
    bool same = false;
    // Where data that had to be decoded did not decode: which entry (0 the
    // first, 1 the second) and zlib's reason; same is then false.
    std::optional<int> damagedSide;
    std::string damage;
};

// Whether two entries hold the same bytes. Entries whose stored bytes are
// equal are the same without being decoded; otherwise both are decoded side
// by side, in bounded memory, up to the first difference.
EntriesComparison CompareEntries(const ByteSource& first, const EntrySpan& firstSpan, const ByteSource& second,
                                 const EntrySpan& secondSpan);

} // namespace kom
