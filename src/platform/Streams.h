// Narrow byte interfaces between the format code and whatever holds the
// bytes: an open file, a buffer in memory, a fuzzer's input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kom {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to size bytes at offset; fewer only at the end of the source.
    // Safe to call from several threads at once.
    virtual std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) const = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const void* data, std::size_t size) = 0;
};

// Discards everything; for decoding only to check an entry.
class NullSink final : public ByteSink {
public:
    void Write(const void*, std::size_t) override {}
};

// A source over bytes that somebody else owns.
class MemorySource final : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) const override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

} // namespace kom
