/*
 * Reads, writes, stamps and closes one file through a Win32 handle, for callers that see only the
 * File class. OpenRead and CreateNew get the handle from CreateFileW, the other methods work on
 * it, and Close or Release gives it up and leaves kClosed in its place. Transfers loop in pieces
 * until the request is done, or for reads until the file ends. A failed system call becomes an
 * Error that carries the path and Windows' reason, except in Release, which stays silent. Sync
 * comes after the writes it is to make durable and before Close.
 */
#include "platform/File.h"

#include "platform/Error.h"
#include "platform/Folder.h"
#include "platform/Translation.h"
#include "platform/FileObserver.h"
#include "platform/win32/FileStamp.h"
#include "platform/win32/SystemPath.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace kom {

const File::Handle File::kClosed = INVALID_HANDLE_VALUE;

namespace {

// Call this straight after the failed call: another Win32 call in between may replace the thread's
// error code.
std::string LastReason()
{
    return WindowsReason(GetLastError());
}

// A time one step after 1970 has 116444736000000001 ticks and gives 100 nanoseconds; times before
// 1970 come out negative.
std::int64_t Nanoseconds(const FILETIME& time)
{
    // FILETIME counts 100-nanosecond steps since 1601-01-01 (UTC).
    constexpr std::int64_t kFrom1601To1970 = 116444736000000000;
    const auto ticks = static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                                 time.dwLowDateTime);
    return (ticks - kFrom1601To1970) * 100;
}

} // namespace

// Windows hands out 64-bit values as two 32-bit halves: a high half of 1 and a low half of 2 make
// 4294967298. The volume's serial number belongs to the identity because a file index is unique
// only within its volume.
FileStamp StampFromInformation(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {{info.dwVolumeSerialNumber, static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow},
            static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow,
            Nanoseconds(info.ftLastWriteTime),
            0};
}

namespace {

} // namespace

void File::Release() noexcept
{
    // The exchange makes a second call do nothing, so a handle value that Windows has since reused
    // is not closed by mistake.
    if (handle_ != kClosed)
        CloseHandle(std::exchange(handle_, kClosed));
}

File File::OpenRead(const std::filesystem::path& path)
{
    // Any sharing: reading never stands in the way of another program that
    // holds the file open or replaces it.
    HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Kept now, since the attribute query below overwrites the last error.
        const DWORD code = GetLastError();
        // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open, and Windows' reason is merely
        // that access is denied; the attributes allow a clearer message.
        const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw Error(path, _("cannot open: Is a directory"));
        throw Error(path, Fill(_("cannot open: {0}"), {WindowsReason(code)}));
    }
    File file(handle, path);
    // Consoles, pipes and devices such as NUL can open without error but are not files on a disk.
    if (GetFileType(handle) != FILE_TYPE_DISK)
        throw Error(path, _("cannot open: not a regular file"));
    return file;
}

File File::OpenRead(const Folder& folder, const std::filesystem::path& name)
{
    return OpenRead(folder.PathOf(name));
}

// CREATE_NEW fails where the name already exists, so an existing file is never truncated or
// overwritten.
File File::CreateNew(const std::filesystem::path& path)
{
    // FILE_SHARE_DELETE: a temporary file can be removed while it is being
    // written, when the console is closed under a running command.
    HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw Error(path, Fill(_("cannot create: {0}"), {LastReason()}));
    return File(handle, path);
}

std::uint64_t File::Size() const
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size))
        throw Error(path_, Fill(_("cannot read attributes: {0}"), {LastReason()}));
    return static_cast<std::uint64_t>(size.QuadPart);
}

FileStamp File::Stamp() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info))
        throw Error(path_, Fill(_("cannot read attributes: {0}"), {LastReason()}));
    return StampFromInformation(info);
}

// Returns fewer bytes than asked only where the file ends. On a synchronous handle, as opened
// here, ReadFile moves the file position even when given an offset, so a later Read goes on from
// where this ended.
std::size_t File::ReadAt(std::uint64_t offset, void* data, std::size_t size) const
{
    auto* out = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        // Offset 4294967301 is split into a low half of 5 and a high half of 1.
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        // ReadFile counts in 32 bits, so a larger request is cut up: 3 GiB takes at least three
        // calls.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, out + done, want, &got, &at)) {
            // With an explicit offset, a read at the end of the file fails with this code instead
            // of succeeding with zero bytes.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            throw Error(path_, Fill(_("cannot read: {0}"), {LastReason()}));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// Starts at the handle's own position and advances it; here the end of the file shows as a
// successful read of zero bytes.
std::size_t File::Read(void* data, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_, out + done, want, &got, nullptr))
            throw Error(path_, Fill(_("cannot read: {0}"), {LastReason()}));
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void File::Write(const void* data, std::size_t size)
{
    const auto* in = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, in, chunk, &written, nullptr))
            throw Error(path_, Fill(_("cannot write: {0}"), {LastReason()}));
        in += written;
        size -= written;
    }
}

// Writing beyond the end extends the file. The offset advances with the bytes written, so a
// partial write resumes where it stopped.
void File::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    const auto* in = static_cast<const unsigned char*>(data);
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle_, in, chunk, &written, &at))
            throw Error(path_, Fill(_("cannot write: {0}"), {LastReason()}));
        in += written;
        offset += written;
        size -= written;
    }
}

void File::SetLastWriteTime(std::chrono::system_clock::time_point time)
{
    // FILETIME counts 100-nanosecond steps since 1601-01-01 (UTC).
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    constexpr std::int64_t kFrom1601To1970 = 116444736000000000;
    // The reverse of Nanoseconds, rounded toward 1970 to whole steps: 199 nanoseconds after 1970
    // becomes one step and reads back as 100.
    const std::int64_t ticks = std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count() + kFrom1601To1970;
    FILETIME written{};
    written.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks));
    written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    // The null pointers leave the creation and access times alone. The handle needs write access,
    // which OpenRead does not ask for.
    if (!SetFileTime(handle_, nullptr, nullptr, &written))
        throw Error(path_, Fill(_("cannot set the file's time: {0}"), {LastReason()}));
}

void File::StartWriteback(std::uint64_t, std::uint64_t) noexcept
{
    // FlushFileBuffers is the only way to the device; Sync takes it.
}

void File::Sync()
{
    if (!FlushFileBuffers(handle_))
        throw Error(path_, Fill(_("cannot write: {0}"), {LastReason()}));
    // Told only after the flush succeeded, so the observer never hears of a sync that failed.
    if (FileObserver* observer = CurrentFileObserver())
        observer->Synced(path_);
}

void File::Close()
{
    // Cleared before closing, so that after a failure nothing tries to close the same handle
    // again. Unlike Release, this reports the failure.
    const HANDLE handle = std::exchange(handle_, kClosed);
    if (handle != kClosed && !CloseHandle(handle))
        throw Error(path_, Fill(_("cannot write: {0}"), {LastReason()}));
}

} // namespace kom
