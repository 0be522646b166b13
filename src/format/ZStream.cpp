/*
 * Compresses and decodes zlib data through objects that each own one z_stream, and turns zlib's
 * failures into FormatError. Deflater takes Write calls and then one Finish, emptying its buffer
 * into the sink each round. PieceDeflater makes bare deflate pieces that join end to end, so their
 * framing has to come from ZlibHeader, ZlibTrailer and the Adler-32 functions. Inflater works
 * through input until the stream ends, and its caller must offer again what Write did not use.
 */
#include "format/ZStream.h"

#include "platform/Error.h"
#include "platform/Translation.h"

#include <zlib.h>
#ifdef KOM_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <limits>
#include <string_view>

namespace kom {

std::string ZlibReason(int code, const char* detail, bool decoding)
{
    const std::string_view note = detail ? detail : "";
    switch (code) {
    case Z_DATA_ERROR:
        // zlib's notes on a stream are fixed texts (inflate.c): the header's
        // and the trailer's are told apart, every other fault is damage.
        if (note == "incorrect header check" || note == "unknown compression method" ||
            note == "invalid window size")
            return _("the data does not begin as a zlib stream");
        if (note == "incorrect data check")
            return _("the checksum of the decoded bytes is wrong");
        return _("the compressed data is damaged");
    case Z_NEED_DICT:
        return _("the stream needs a preset dictionary, which no entry may use");
    case Z_MEM_ERROR:
        return decoding ? _("not enough memory to decode the entry") : _("not enough memory to compress the file");
    default:
        // A stream state or settings zlib refuses: a fault of kom's, not of the data.
        // TRANSLATORS: {0} is zlib's number for the failure, such as -2.
        return Fill(decoding ? _("the decoder failed (zlib code {0})") : _("the compressor failed (zlib code {0})"),
                    {std::to_string(code)});
    }
}

namespace {

[[noreturn]] void Fail(int code, const z_stream* stream, bool decoding)
{
    throw FormatError(ZlibReason(code, stream ? stream->msg : nullptr, decoding));
}

} // namespace

std::array<std::uint8_t, 2> ZlibHeader(int level)
{
    // zlib's constant for the default is -1, which would otherwise fall into the class for levels
    // below 2.
    if (level == Z_DEFAULT_COMPRESSION)
        level = 6;
    // Method 8 with a 32 KiB window, zlib's level class, and check bits
    // that make the pair a multiple of 31, as deflate computes them.
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | levelClass << 6;
    // For level 6 the value so far is 0x7880, or 30848, which leaves 3 when divided by 31; adding
    // 28 gives the bytes 78 9C. The sum stays within the low five bits, so method, window and
    // level class are untouched.
    header += 31 - header % 31;
    return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

std::array<std::uint8_t, 4> ZlibTrailer(std::uint32_t adler)
{
    return {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
            static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
}

std::uint32_t AdlerAfter(std::uint32_t adler, const void* data, std::size_t size)
{
    // The Adler-32 functions return the start value 1 for a null pointer, so an empty input must
    // not reach them or the running sum would be lost.
    if (size == 0)
        return adler;
#ifdef KOM_HAVE_LIBDEFLATE
    // Several times zlib's speed: otherwise the Adler-32 is a good part of
    // the work of packing that is not deflate's.
    return libdeflate_adler32(adler, data, size);
#else
    uLong value = adler;
    const auto* next = static_cast<const Bytef*>(data);
    while (size > 0) {
        // uInt is narrower than size_t on 64-bit systems, so a large input is taken in several
        // steps.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
        value = adler32(value, next, chunk);
        next += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(value);
#endif
}

std::uint32_t AdlerChain(std::uint32_t first, std::uint32_t second, std::uint64_t length2)
{
    // A piece is far shorter than z_off_t reaches on every system.
    return static_cast<std::uint32_t>(adler32_combine(first, second, static_cast<z_off_t>(length2)));
}

Deflater::Deflater(int level)
    : stream_(std::make_unique<z_stream>()), buffer_(kCodecBufferSize), framedHere_(level != 0),
      header_(ZlibHeader(level))
{
    // Negative window bits ask zlib for raw deflate data: WriteHeader and Finish must then add the
    // framing. At level 0 the 15 leaves header and checksum to zlib.
    const int result = deflateInit2(stream_.get(), level, Z_DEFLATED, framedHere_ ? -15 : 15, 8, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        // Fail throws out of the constructor, so the destructor does not run and deflateEnd is not
        // called on a state that was never set up.
        stream_.reset();
        Fail(result, nullptr, false);
    }
}

Deflater::~Deflater()
{
    if (stream_)
        deflateEnd(stream_.get());
}

void Deflater::Run(int flush, ByteSink& out)
{
    for (;;) {
        stream_->next_out = buffer_.data();
        stream_->avail_out = static_cast<uInt>(buffer_.size());
        const int result = deflate(stream_.get(), flush);
        // Z_BUF_ERROR only says that no progress was possible, as when the round before filled the
        // buffer exactly and nothing was left to write.
        if (result < 0 && result != Z_BUF_ERROR)
            Fail(result, stream_.get(), false);
        const std::size_t produced = buffer_.size() - stream_->avail_out;
        if (produced > 0)
            out.Write(buffer_.data(), produced);
        // Room left in the buffer shows that deflate has taken all its input; a full buffer may
        // mean more is waiting. When finishing, only Z_STREAM_END proves that the final block is
        // out.
        if (flush == Z_FINISH ? result == Z_STREAM_END : stream_->avail_out != 0)
            return;
    }
}

void Deflater::WriteHeader(ByteSink& out)
{
    // Write and Finish both come through here, so a stream with no input still gets its header,
    // and only once.
    if (framedHere_ && !headerWritten_)
        out.Write(header_.data(), header_.size());
    headerWritten_ = true;
}

void Deflater::Write(const void* data, std::size_t size, ByteSink& out)
{
    WriteHeader(out);
    if (framedHere_)
        adler_ = AdlerAfter(adler_, data, size);
    auto* next = static_cast<const Bytef*>(data);
    while (size > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
        stream_->next_in = const_cast<Bytef*>(next);
        stream_->avail_in = chunk;
        Run(Z_NO_FLUSH, out);
        next += chunk;
        size -= chunk;
    }
}

void Deflater::Finish(ByteSink& out)
{
    WriteHeader(out);
    stream_->next_in = nullptr;
    stream_->avail_in = 0;
    Run(Z_FINISH, out);
    if (framedHere_) {
        const std::array<std::uint8_t, 4> trailer = ZlibTrailer(adler_);
        out.Write(trailer.data(), trailer.size());
    }
}

PieceDeflater::PieceDeflater() : stream_(std::make_unique<z_stream>())
{
    const int result = deflateInit2(stream_.get(), kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        stream_.reset();
        Fail(result, nullptr, false);
    }
}

PieceDeflater::~PieceDeflater()
{
    if (stream_)
        deflateEnd(stream_.get());
}

void PieceDeflater::Deflate(const unsigned char* dictionary, std::size_t dictionarySize, const unsigned char* data,
                            std::size_t size, bool last, std::vector<unsigned char>& out)
{
    // The piece goes to zlib in one call, not in chunks, so a size that the uInt casts below would
    // cut short is refused.
    if (size > std::numeric_limits<uInt>::max() || dictionarySize > std::numeric_limits<uInt>::max())
        Fail(Z_BUF_ERROR, nullptr, false);
    // The reset forgets the piece before but keeps the settings. The dictionary must be set after
    // it and before any input; matches may reach back into those bytes, but they are not written
    // to out.
    int result = deflateReset(stream_.get());
    if (result == Z_OK && dictionarySize > 0)
        result = deflateSetDictionary(stream_.get(), dictionary, static_cast<uInt>(dictionarySize));
    if (result != Z_OK)
        Fail(result, stream_.get(), false);
    // Room for the worst case and the flush's marker; grown if ever short.
    out.resize(deflateBound(stream_.get(), static_cast<uLong>(size)) + 16);
    stream_->next_in = const_cast<Bytef*>(data);
    stream_->avail_in = static_cast<uInt>(size);
    // A sync flush ends on a byte boundary without marking a final block, so the next piece can
    // follow directly. Z_FINISH marks the end of the deflate data, so only the last piece may use
    // it.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t used = 0;
    for (;;) {
        if (used == out.size())
            out.resize(out.size() * 2);
        stream_->next_out = out.data() + used;
        stream_->avail_out = static_cast<uInt>(out.size() - used);
        result = deflate(stream_.get(), flush);
        if (result < 0 && result != Z_BUF_ERROR)
            Fail(result, stream_.get(), false);
        used = out.size() - stream_->avail_out;
        if (last ? result == Z_STREAM_END : stream_->avail_out != 0)
            break;
    }
    out.resize(used);
}

Inflater::Inflater() : stream_(std::make_unique<z_stream>()), buffer_(kCodecBufferSize)
{
    const int result = inflateInit2(stream_.get(), 15);
    if (result != Z_OK) {
        stream_.reset();
        Fail(result, nullptr, true);
    }
}

Inflater::~Inflater()
{
    if (stream_)
        inflateEnd(stream_.get());
}

std::size_t Inflater::Write(const void* data, std::size_t size, ByteSink& out)
{
    if (finished_)
        return 0;
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
    stream_->next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
    stream_->avail_in = chunk;
    for (;;) {
        stream_->next_out = buffer_.data();
        stream_->avail_out = static_cast<uInt>(buffer_.size());
        int result = inflate(stream_.get(), Z_NO_FLUSH);
        // Z_NEED_DICT is a positive code, so the test for negative results would let it pass.
        if (result == Z_NEED_DICT || (result < 0 && result != Z_BUF_ERROR))
            Fail(result, stream_.get(), true);
        const std::size_t produced = buffer_.size() - stream_->avail_out;
        produced_ += produced;
        if (produced_ > kLargestEntry)
            throw FormatError(_("entry decodes to more than 2 GiB - 1 bytes, the most an entry can hold"));
        if (produced > 0)
            out.Write(buffer_.data(), produced);
        if (result == Z_STREAM_END) {
            finished_ = true;
            break;
        }
        // With the input used up, spare room means nothing decoded is still held back. A full
        // buffer may hide more, so the loop goes on even without input.
        if (stream_->avail_in == 0 && stream_->avail_out != 0)
            break;
        if (result == Z_BUF_ERROR && produced == 0)
            break;
    }
    // This can be less than size, either because the stream ended or because the input was longer
    // than a uInt can count.
    return chunk - stream_->avail_in;
}

} // namespace kom
