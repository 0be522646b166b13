// Owners of zlib's compressor and decompressor states, for zlib streams
// (2-byte header, deflate data, Adler-32 trailer) with a 15-bit window.
#pragma once

#include "format/ArchiveHeader.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct z_stream_s;

namespace kom {

constexpr std::size_t kCodecBufferSize = 65536;
// The most bytes one entry may decode to: nothing larger can be described.
constexpr std::uint64_t kLargestEntry = kLargestSize;

// zlib's own text for a result code ("data error", "stream error", ...).
const char* ZlibMessage(int code);

class Deflater {
public:
    // Method deflate, 15-bit window, memory level 8, default strategy.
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
    std::unique_ptr<z_stream_s> stream_;
    std::vector<unsigned char> buffer_;
};

// Raw deflate of one piece of a pieced stream (PiecedStream.h): the
// default level, 15-bit window, memory level 8, default strategy, primed
// with the bytes before the piece. One state serves piece after piece.
class PieceDeflater {
public:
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
