// A file's bytes seen in memory, where the system maps files: part of a file
// to read, or the whole of a new file to write, its size fixed beforehand.
// Where the system cannot (Windows here, a file system that cannot reserve
// the space), a view is empty and the caller reads and writes as usual.
#pragma once

#include "platform/File.h"

#include <cstddef>
#include <cstdint>

namespace kom {

class MappedView {
public:
    MappedView() = default;
    MappedView(MappedView&& other) noexcept;
    MappedView& operator=(MappedView&& other) noexcept;
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;
    ~MappedView();

    explicit operator bool() const noexcept { return data_ != nullptr; }
    unsigned char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    friend MappedView MapForReading(const File& file, std::uint64_t offset, std::size_t size);
    friend MappedView MapForWriting(File& file, std::size_t size);
    void Unmap() noexcept;

    void* base_ = nullptr;        // of the mapping, on a page boundary
    std::size_t length_ = 0;      // of the mapping
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// size bytes of file from offset, to read; empty when they cannot be mapped
// (or lie past the file's end).
MappedView MapForReading(const File& file, std::uint64_t offset, std::size_t size);

// The file, just made and still empty, grown to size bytes whose disk space
// is reserved first (writing through the view can then never meet a full
// disk), to write; empty when the space cannot be reserved or the file
// mapped, the file then empty as before.
MappedView MapForWriting(File& file, std::size_t size);

// After writing through a view gave up: the file empty again, its next Write
// at its start.
void EmptyAgain(File& file);

// Runs work(context), which reads and writes through views: true when it
// ran to its end; false when a page it touched had gone (another program
// cut a mapped file short meanwhile, which the system reports as SIGBUS),
// work then ended at that page. work must own nothing that needs a
// destructor: it is left as it stood, as a C function is.
bool RunOnMappedPages(void (*work)(void* context), void* context);

} // namespace kom
