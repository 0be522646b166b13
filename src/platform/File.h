// An open file, owned: move-only, closed by its destructor. Closing is part
// of success, so writers call Close() and see its failure.
#pragma once

#include "platform/FileSystem.h"
#include "platform/Streams.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>

namespace kom {

class Folder;

class File final : public ByteSource, public ByteSink {
public:
#ifdef _WIN32
    using Handle = void*;
#else
    using Handle = int;
#endif

    // Opens an existing regular file for reading. Refuses anything else
    // (a folder, a pipe, a device) without blocking on it.
    static File OpenRead(const std::filesystem::path& path);
    // The same for the file name inside folder, opened relative to it
    // (Folder); errors name folder.PathOf(name).
    static File OpenRead(const Folder& folder, const std::filesystem::path& name);
    // Creates a file that must not exist yet, for writing (and reading back),
    // readable and writable by its owner only (0600): until it has its final
    // name and mode, what is written into it is nobody else's to read.
    static File CreateNew(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override;

    // The path that errors name; a temporary file reports its final name.
    const std::filesystem::path& path() const noexcept { return path_; }
    void ReportAs(std::filesystem::path path) { path_ = std::move(path); }

    std::uint64_t Size() const override;
    // The stamp of the file open here (see StampOf).
    FileStamp Stamp() const;
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) const override;
    // Reads sequentially from the current position; fewer bytes only at the end.
    std::size_t Read(void* data, std::size_t size);
    // Writes all bytes at the current end of what was written, or throws.
    void Write(const void* data, std::size_t size) override;
    // Writes all bytes at offset, or throws; does not move the position
    // that Write appends at on every system, so callers that mix the two
    // on one file must not rely on it. Safe from several threads at once
    // for runs that do not overlap.
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // Appends count bytes of source, from offset, read and written through
    // buffer (not empty), buffer.size() bytes at a time. Plain reads and
    // writes: on Linux the kernel's file-to-file copy takes longer whenever
    // the two offsets do not line up on the page cache's folios, which in
    // an archive they seldom do (186 MB behind a table: 0.076 s against
    // 0.044 s on ext4).
    void AppendFrom(const File& source, std::uint64_t offset, std::uint64_t count, std::span<unsigned char> buffer);
    // Sets the file's last-write time; call it after the last Write.
    void SetLastWriteTime(std::chrono::system_clock::time_point time);
    // Starts writing count bytes from offset out to the device without
    // waiting for them, where the system can; a hint, so it never fails:
    // only Sync promises that the data is on the device (and reports what
    // went wrong on the way).
    void StartWriteback(std::uint64_t offset, std::uint64_t count) noexcept;
    // Flushes the file's data to the device.
    void Sync();
    void Close();
    // Whether the file is still open (not yet closed).
    bool IsOpen() const noexcept { return handle_ != kClosed; }
    // The system's handle of the open file, for what this class does not do
    // (mapping it, its mode, owner and attributes): once a file is made,
    // nothing addresses it by name again but its last rename.
    Handle NativeHandle() const noexcept { return handle_; }

private:
    static const Handle kClosed;   // the handle of no file

    File(Handle handle, std::filesystem::path path) noexcept;
#ifndef _WIN32
    // name opened relative to the folder descriptor folder (AT_FDCWD: the
    // working folder), its errors naming path.
    static File OpenReadAt(int folder, const std::filesystem::path& name, const std::filesystem::path& path);
#endif
    void Release() noexcept;

    Handle handle_;
    std::filesystem::path path_;
};

} // namespace kom
