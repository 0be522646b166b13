/*
 * Codes whole entries in memory. Both coders start at source's first byte, build their result in a
 * local stream and load it into dest last, so an exception on the way leaves dest as it was.
 */
#include "format/EntryCodec.h"

#include "format/ZStream.h"

#include <zlib.h>

#include <vector>

namespace kom {

int ZlibLevel(int selector)
{
    switch (selector) {
    case 0: return 0;
    case 1: return 1;
    case 2: return Z_DEFAULT_COMPRESSION;
    default: return 9;
    }
}

void BufferToStream(const TByteArr& bytes, MemoryStream& stream)
{
    stream.Clear();
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
}

void InflateStream(MemoryStream& source, MemoryStream& dest)
{
    source.SetPosition(0);
    MemoryStream decoded;
    Inflater inflater;
    std::vector<unsigned char> input(kCodecBufferSize);
    while (!inflater.Finished()) {
        const std::size_t count = source.Read(input.data(), input.size());
        if (count == 0)
            break;
        const std::size_t used = inflater.Write(input.data(), count, decoded);
        // Read has passed all count bytes, so the unused ones are stepped back over: with 100 read
        // and 90 used, the position ends 10 earlier, on the first byte after the stream.
        source.SetPosition(source.Position() - (count - used));
    }
    dest.LoadFromStream(decoded);
}

void DeflateStream(MemoryStream& source, MemoryStream& dest, int selector)
{
    source.SetPosition(0);
    MemoryStream encoded;
    {
        Deflater deflater(ZlibLevel(selector));
        deflater.Write(source.Data(), source.Size(), encoded);
        deflater.Finish(encoded);
    }
    dest.LoadFromStream(encoded);
}

} // namespace kom
