// Owners of zlib's compressor and decompressor states, for zlib streams
// (2-byte header, deflate data, Adler-32 trailer) with a 15-bit window.
#pragma once

#include "format/ArchiveHeader.h"
#include "platform/Streams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct z_stream_s;

namespace kom {

constexpr std::size_t kCodecBufferSize = 65536;
// The most bytes one entry may decode to: nothing larger can be described.
constexpr std::uint64_t kLargestEntry = kLargestSize;

// What a failed zlib call means, in kom's words: code is zlib's result,
// detail zlib's own note on it (z_stream's msg, or null), decoding whether
// the call was inflate's. zlib's texts themselves never reach a person.
std::string ZlibReason(int code, const char* detail, bool decoding);

// The two bytes a stream with a 15-bit window and no dictionary begins
// with, as zlib writes them for a level (Z_DEFAULT_COMPRESSION is 6).
std::array<std::uint8_t, 2> ZlibHeader(int level);
// The four it ends with: the input's Adler-32, most significant byte first.
std::array<std::uint8_t, 4> ZlibTrailer(std::uint32_t adler);
// The Adler-32 of an input followed by size more bytes, from the input's
// (1 for no input); and of two inputs one after the other, the second of
// length2 bytes.
std::uint32_t AdlerAfter(std::uint32_t adler, const void* data, std::size_t size);
std::uint32_t AdlerChain(std::uint32_t first, std::uint32_t second, std::uint64_t length2);

class Deflater {
public:
    // Method deflate, 15-bit window, memory level 8, default strategy. The
    // bytes are zlib's for that level; from level 1 on the header and the
    // Adler-32 are made here (the deflate data never depends on them), with
    // a faster Adler-32 than zlib's own.
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Compresses size bytes into out without flushing.
    void Write(const void* data, std::size_t size, ByteSink& out);
    // Ends the stream: everything still held goes to out.
    void Finish(ByteSink& out);

private:
    void Run(int flush, ByteSink& out);
    void WriteHeader(ByteSink& out);
    std::unique_ptr<z_stream_s> stream_;
    std::vector<unsigned char> buffer_;
    // Level 0 keeps zlib's own framing: its stored blocks end where the
    // output buffer fills, and the header takes room in the first of them.
    bool framedHere_;
    std::array<std::uint8_t, 2> header_;
    bool headerWritten_ = false;
    std::uint32_t adler_ = 1;
};

// Raw deflate of one piece of a pieced stream (PiecedStream.h): the
// default level, 15-bit window, memory level 8, default strategy, primed
// with the bytes before the piece. One state serves piece after piece.
class PieceDeflater {
public:
    // zlib's default level, that of one deflate of a whole member.
    static constexpr int kLevel = 6;

    PieceDeflater();
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // Replaces out with the piece's deflate data, ended by a sync flush, or
    // for the last piece by the final block. dictionarySize is at most
    // kPieceDictionary.
    void Deflate(const unsigned char* dictionary, std::size_t dictionarySize, const unsigned char* data,
                 std::size_t size, bool last, std::vector<unsigned char>& out);

private:
    std::unique_ptr<z_stream_s> stream_;
};

class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Decodes from the given input into out, in pieces of at most
    // kCodecBufferSize bytes. Returns how many input bytes were used; once
    // the stream's end is reached, the rest of the input is left over.
    // Throws FormatError before out would get more than kLargestEntry
    // bytes in all.
    std::size_t Write(const void* data, std::size_t size, ByteSink& out);
    bool Finished() const noexcept { return finished_; }

private:
    std::unique_ptr<z_stream_s> stream_;
    std::vector<unsigned char> buffer_;
    std::uint64_t produced_ = 0;
    bool finished_ = false;
};

} // namespace kom
