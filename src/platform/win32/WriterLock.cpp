#include "platform/WriterLock.h"

#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/TempFileRegistry.h"
#include "platform/Utf8Path.h"
#include "platform/win32/SystemPath.h"

#include <windows.h>

#include <utility>

namespace kom {

namespace {

struct Owned {
    HANDLE handle;
    ~Owned()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// Whether the folder lists the name: a lock file being removed, which
// Windows keeps until its last handle is closed and lets nobody open
// meanwhile, is still listed.
bool Listed(const std::wstring& path, DWORD& attributes)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    attributes = found.dwFileAttributes;
    return true;
}

// A folder, a link or a read-only file at the lock's name is no lock file
// being removed: nothing kom waits for will take it away.
bool InTheWay(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) != 0;
}

bool SameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION two{};
    return GetFileInformationByHandle(a, &one) && GetFileInformationByHandle(b, &two) &&
           one.dwVolumeSerialNumber == two.dwVolumeSerialNumber && one.nFileIndexHigh == two.nFileIndexHigh &&
           one.nFileIndexLow == two.nFileIndexLow;
}

HANDLE OpenLockFile(const std::wstring& path, DWORD disposition)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

WriterLock::WriterLock(File::Handle handle, std::filesystem::path path, std::size_t registered) noexcept
    : handle_(handle), path_(std::move(path)), registered_(registered)
{
}

WriterLock::WriterLock(WriterLock&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), path_(std::move(other.path_)),
      registered_(std::exchange(other.registered_, kRegisteredTempFiles))
{
}

WriterLock WriterLock::Take(const std::filesystem::path& path, const std::filesystem::path& reportAs,
                            const std::function<void()>& waiting, const std::function<bool()>& stopped)
{
    const std::filesystem::path lockPath = LockFileFor(path);
    const std::wstring systemPath = SystemPath(lockPath);
    LockWait wait(reportAs, waiting, stopped);
    for (;;) {
        Owned lock{OpenLockFile(systemPath, OPEN_ALWAYS)};
        if (lock.handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            DWORD attributes = 0;
            if (code == ERROR_ACCESS_DENIED && Listed(systemPath, attributes)) {
                if (InTheWay(attributes))
                    // TRANSLATORS: {0} is the lock file's name, ".NAME.kom-lock".
                    throw Error(reportAs, Fill(_("the file {0} is in the way of kom's lock; nothing changed"),
                                               {Utf8FromPath(lockPath.filename())}));
                // Being removed by the writer before, and held by one that waited.
                wait.Again();
                continue;
            }
            // A folder where no file can be made: nothing can be renamed
            // over the file either, so there is no turn to take.
            if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT)
                return WriterLock(INVALID_HANDLE_VALUE, lockPath, kRegisteredTempFiles);
            throw Error(reportAs, Fill(_("cannot take the writer lock: {0}"), {WindowsReason(code)}));
        }
        OVERLAPPED whole{};
        while (!LockFileEx(lock.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
            const DWORD code = GetLastError();
            if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING)
                throw Error(reportAs, Fill(_("cannot take the writer lock: {0}"), {WindowsReason(code)}));
            wait.Again();
        }
        // The writer before may have removed the lock file as it left.
        const Owned named{OpenLockFile(systemPath, OPEN_EXISTING)};
        if (named.handle == INVALID_HANDLE_VALUE || !SameFile(lock.handle, named.handle))
            continue;
        std::size_t place;
        {
            const TempFileCreation noting;
            place = RegisterTempFile(lockPath);
        }
        return WriterLock(std::exchange(lock.handle, INVALID_HANDLE_VALUE), lockPath, place);
    }
}

WriterLock::~WriterLock()
{
    if (handle_ == INVALID_HANDLE_VALUE)
        return;
    UnregisterTempFile(registered_);
    DeleteFileW(SystemPath(path_).c_str());
    CloseHandle(handle_);
}

} // namespace kom
