// Streams one entry's zlib data out of an archive, in bounded memory.
#pragma once

#include "platform/Streams.h"
#include "platform/Translation.h"

#include <cstddef>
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

// Decodes a whole zlib stream held in memory into output in one call of a
// faster decoder, where one is built in: true when the stream ends within
// the input and decodes to exactly output's size (used: how much of the
// input it takes). False otherwise, output then of unspecified content: the
// streaming decoder decides such a stream, and its verdict and messages
// stand, so that both ways give the same bytes and the same errors.
bool DecodeWholeStream(const unsigned char* input, std::size_t inputSize, unsigned char* output,
                       std::size_t outputSize, std::size_t* used = nullptr);

// Decoding an entry in one piece holds its input and output in memory.
// Each thread may hold kOwnDecodingSpace for that; what it holds beyond
// comes from one budget of kSharedDecodingSpace for all threads of the
// process, and an entry that finds no room is streamed instead (the same
// bytes). What is held of the budget now, and the most at once so far:
struct DecodingSpaceUse {
    std::size_t held = 0;
    std::size_t peak = 0;
};
inline constexpr std::size_t kOwnDecodingSpace = std::size_t{512} << 10;
inline constexpr std::size_t kSharedDecodingSpace = std::size_t{40} << 20;
DecodingSpaceUse SharedDecodingSpaceUse();

} // namespace kom
