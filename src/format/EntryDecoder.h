// Streams one entry's zlib data out of an archive, in bounded memory.
#pragma once

#include "platform/Streams.h"
#include "platform/Translation.h"

#include <cstdint>

namespace kom {

struct DecodedEntry {
    std::uint64_t decodedSize = 0;
    std::uint32_t streamCrc = 0;  // standard CRC-32 of all compressedSize bytes, if asked for
    std::uint64_t streamBytes = 0; // how many of the compressedSize bytes the zlib stream takes
};

struct EntrySpan {
    std::uint64_t offset = 0;          // of the zlib stream in the archive
    std::uint64_t compressedSize = 0;
    std::int64_t sizeHint = -1;        // the decoded size the table states, if any (not trusted)
};

// The reasons for an entry whose bytes end too soon: its zlib stream goes on
// past its CompressedSize, or the file ends before its CompressedSize does.
// TRANSLATORS: "entry" is a file inside the archive.
inline constexpr const char* kStreamPastEntry = N_("truncated entry: the data ends before the end of its zlib stream");
inline constexpr const char* kFileEndsInEntry = N_("the file ended inside the entry's data");

// Decodes the zlib stream in [offset, offset + compressedSize) of archive
// into out. Bytes after the stream's end are not decoded. Throws
// FormatError with zlib's text for damaged data, kStreamPastEntry when
// the bytes end before the stream does, kFileEndsInEntry when the file does. A small entry whose size
// hint is right may be decoded in one piece by a faster decoder; the
// result is the same.
DecodedEntry DecodeEntry(const ByteSource& archive, const EntrySpan& span, ByteSink& out, bool wantCrc = false);

} // namespace kom
