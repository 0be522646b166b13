/*
 * Reads the last write time of a file or folder as whole seconds since 1970-01-01 UTC.
 */
#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/FileSystem.h"
#include "platform/win32/SystemPath.h"

#include <windows.h>

namespace kom {

namespace {

// FILETIME counts 100 ns ticks since 1601-01-01 UTC.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

} // namespace

std::int64_t LastWriteSeconds(const std::filesystem::path& path)
{
    // Opened for its attributes only, following links; folders need backup semantics.
    HANDLE handle = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw Error(path, Fill(_("cannot read attributes: {0}"), {WindowsReason(GetLastError())}));
    FILETIME written{};
    const BOOL ok = GetFileTime(handle, nullptr, nullptr, &written);
    // Kept before CloseHandle, which may set a code of its own.
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (!ok)
        throw Error(path, Fill(_("cannot read attributes: {0}"), {WindowsReason(code)}));
    // 116444736015000000 ticks give 11644473601 whole seconds since 1601, and so 1 since 1970. The
    // quotient is made signed before the subtraction, so times before 1970 come out negative.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

} // namespace kom
