#include "format/EntryDecoder.h"

#include "format/Checksum.h"
#include "format/ZStream.h"
#include "platform/Error.h"
#include "platform/ThreadOwned.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#ifdef KOM_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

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

#ifdef KOM_HAVE_LIBDEFLATE
// Entries up to these sizes may be decoded in memory in one call.
constexpr std::uint64_t kOneShotCompressed = 4 << 20;
constexpr std::int64_t kOneShotDecoded = 8 << 20;

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A thread's decompressor; none when libdeflate could not make one.
struct Decompressor {
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> held;
};

// The space a thread decodes whole entries in: input and output, one
// block, taken as EntryDecoder.h says. A thread keeps what it was given for
// the entries that follow (no fresh pages for each one) and gives it back
// when it ends.
std::atomic<std::size_t> sharedSpaceHeld{0};
std::atomic<std::size_t> sharedSpacePeak{0};

class OneShotSpace {
public:
    OneShotSpace() = default;
    OneShotSpace(const OneShotSpace&) = delete;
    OneShotSpace& operator=(const OneShotSpace&) = delete;
    ~OneShotSpace() { sharedSpaceHeld -= SharedPart(capacity_); }

    // At least size bytes of unspecified content, or nullptr when the
    // budget cannot give them now.
    unsigned char* Take(std::size_t size)
    {
        if (size <= capacity_)
            return data_.get();
        // Grown in whole quarters of a megabyte, so that slowly growing
        // entries do not ask again each time.
        const std::size_t wanted = (size + kStep - 1) / kStep * kStep;
        const std::size_t more = SharedPart(wanted) - SharedPart(capacity_);
        std::size_t held = sharedSpaceHeld.load();
        do {
            if (held + more > kSharedDecodingSpace)
                return nullptr;
        } while (!sharedSpaceHeld.compare_exchange_weak(held, held + more));
        std::size_t peak = sharedSpacePeak.load();
        while (held + more > peak && !sharedSpacePeak.compare_exchange_weak(peak, held + more)) {
        }
        data_.reset();
        data_ = std::make_unique_for_overwrite<unsigned char[]>(wanted);
        capacity_ = wanted;
        return data_.get();
    }

private:
    static constexpr std::size_t kStep = 256 << 10;
    static std::size_t SharedPart(std::size_t capacity)
    {
        return capacity > kOwnDecodingSpace ? capacity - kOwnDecodingSpace : 0;
    }

    std::unique_ptr<unsigned char[]> data_;
    std::size_t capacity_ = 0;
};

// Decodes the whole entry at once when it is small and its size hint is
// right. Returns false, having written nothing, when the streaming decoder
// must decide (no hint, a wrong hint, damaged data), so that results and
// messages are always those of zlib.
bool DecodeInOnePiece(const ByteSource& archive, const EntrySpan& span, ByteSink& out, bool wantCrc,
                      DecodedEntry& result)
{
    if (span.sizeHint < 0 || span.sizeHint > kOneShotDecoded || span.compressedSize > kOneShotCompressed ||
        span.compressedSize < 2)
        return false;
    const auto inputSize = static_cast<std::size_t>(span.compressedSize);
    const auto outputSize = static_cast<std::size_t>(span.sizeHint);
    static ThreadOwned<OneShotSpace> spaces([] { return std::make_unique<OneShotSpace>(); });
    unsigned char* input = spaces.Get().Take(inputSize + outputSize);
    if (!input)
        return false;
    if (archive.ReadAt(span.offset, input, inputSize) != inputSize)
        return false;
    unsigned char* output = input + inputSize;
    std::size_t used = 0;
    if (!DecodeWholeStream(input, inputSize, output, outputSize, &used))
        return false;
    const std::size_t produced = outputSize;
    out.Write(output, produced);
    result.decodedSize = produced;
    result.streamBytes = used;
    if (wantCrc)
        result.streamCrc = StreamCrc(0, input, inputSize);
    return true;
}
#endif

} // namespace

bool DecodeWholeStream(const unsigned char* input, std::size_t inputSize, unsigned char* output,
                       std::size_t outputSize, std::size_t* used)
{
#ifdef KOM_HAVE_LIBDEFLATE
    static ThreadOwned<Decompressor> decompressors([] {
        auto made = std::make_unique<Decompressor>();
        made->held.reset(libdeflate_alloc_decompressor());
        return made;
    });
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter>& decompressor = decompressors.Get().held;
    // zlib honours a window smaller than 32 KiB and libdeflate does not:
    // only the usual 32 KiB window is taken here.
    if (!decompressor || inputSize < 2 || input[0] != 0x78)
        return false;
    std::size_t taken = 0;
    std::size_t produced = 0;
    const libdeflate_result code =
        libdeflate_zlib_decompress_ex(decompressor.get(), input, inputSize, output, outputSize, &taken, &produced);
    if (code != LIBDEFLATE_SUCCESS || produced != outputSize)
        return false;
    if (used)
        *used = taken;
    return true;
#else
    (void)input, (void)inputSize, (void)output, (void)outputSize, (void)used;
    return false;
#endif
}

DecodingSpaceUse SharedDecodingSpaceUse()
{
#ifdef KOM_HAVE_LIBDEFLATE
    return {sharedSpaceHeld.load(), sharedSpacePeak.load()};
#else
    return {};
#endif
}

DecodedEntry DecodeEntry(const ByteSource& archive, const EntrySpan& span, ByteSink& out, bool wantCrc)
{
    DecodedEntry result;
#ifdef KOM_HAVE_LIBDEFLATE
    if (DecodeInOnePiece(archive, span, out, wantCrc, result))
        return result;
#endif
    const std::uint64_t offset = span.offset;
    const std::uint64_t compressedSize = span.compressedSize;
    Inflater inflater;
    CountingSink counted(out);
    std::vector<unsigned char> input(kCodecBufferSize);
    std::uint64_t done = 0;
    while (done < compressedSize && (wantCrc || !inflater.Finished())) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), compressedSize - done));
        const std::size_t got = archive.ReadAt(offset + done, input.data(), want);
        if (got != want)
            throw FormatError(_(kFileEndsInEntry));
        if (wantCrc)
            result.streamCrc = StreamCrc(result.streamCrc, input.data(), got);
        if (!inflater.Finished()) {
            const std::size_t used = inflater.Write(input.data(), got, counted);
            if (inflater.Finished())
                result.streamBytes = done + used;
        }
        done += got;
    }
    if (!inflater.Finished())
        throw FormatError(_(kStreamPastEntry));
    result.decodedSize = counted.count;
    return result;
}

} // namespace kom
