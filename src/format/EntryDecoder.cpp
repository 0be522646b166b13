#include "format/EntryDecoder.h"

#include "format/Checksum.h"
#include "format/ZStream.h"
#include "platform/Error.h"

#include <algorithm>
#include <vector>

namespace kom {

namespace {

class CountingSink final : public ByteSink {
public:
    explicit CountingSink(ByteSink& out) : out_(out) {}
    void Write(const void* data, std::size_t size) override
    {
        out_.Write(data, size);
        count += size;
    }
    std::uint64_t count = 0;

private:
    ByteSink& out_;
};

} // namespace

DecodedEntry DecodeEntry(const ByteSource& archive, std::uint64_t offset, std::uint64_t compressedSize,
                         ByteSink& out, bool wantCrc)
{
    Inflater inflater;
    CountingSink counted(out);
    DecodedEntry result;
    std::vector<unsigned char> input(kCodecBufferSize);
    std::uint64_t done = 0;
    while (done < compressedSize && (wantCrc || !inflater.Finished())) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), compressedSize - done));
        const std::size_t got = archive.ReadAt(offset + done, input.data(), want);
        if (got != want)
            throw FormatError("the file ended inside the entry's data");
        if (wantCrc)
            result.streamCrc = StreamCrc(result.streamCrc, input.data(), got);
        if (!inflater.Finished())
            inflater.Write(input.data(), got, counted);
        done += got;
    }
    if (!inflater.Finished())
        throw FormatError("truncated entry: the data ends before the end of its zlib stream");
    result.decodedSize = counted.count;
    return result;
}

} // namespace kom
