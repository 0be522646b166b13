// Whether an entry of an archive decodes to exactly the bytes of a file,
// found by decoding (far cheaper than compressing the file again).
#pragma once

#include "format/EntryDecoder.h"
#include "platform/Streams.h"

#include <cstdint>
#include <optional>

namespace kom {

// The standard CRC-32 of the entry's compressedSize bytes when its zlib
// stream decodes completely to exactly content's bytes; nullopt when the
// bytes differ anywhere, in number or value, or when the entry's data is
// damaged or truncated. Decoding stops at the first difference. Errors in
// reading content (an Error) pass through.
std::optional<std::uint32_t> SameContent(const ByteSource& archive, const EntrySpan& span, const ByteSource& content);

} // namespace kom
