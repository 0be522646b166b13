// Whole-entry coding between memory streams: each entry of an archive is
// one zlib stream.
#pragma once

#include "format/Bytes.h"
#include "platform/MemoryStream.h"

namespace kom {

// Level selector: 0 stored, 1 fastest, 2 zlib's default, 3 and any other best.
int ZlibLevel(int selector);

// stream holds exactly bytes afterwards, at position 0.
void BufferToStream(const TByteArr& bytes, MemoryStream& stream);

// Decodes the zlib stream in source (from its first byte) into dest, which
// then holds just the decoded bytes at position 0. Bytes after the stream's
// end are handed back by moving source's position to them; a stream that
// stops early yields what could be decoded. Damaged data throws
// FormatError with zlib's text ("data error").
void InflateStream(MemoryStream& source, MemoryStream& dest);

// Encodes all of source into dest as one zlib stream at the selected level;
// dest then holds just that stream, at position 0.
void DeflateStream(MemoryStream& source, MemoryStream& dest, int selector);

} // namespace kom
