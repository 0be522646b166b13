#include "platform/ReplaceTarget.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Translation.h"
#include "platform/FileSystem.h"
#include "platform/win32/SystemPath.h"

#include <windows.h>

#include <optional>
#include <string>

namespace kom {

namespace fs = std::filesystem;

namespace {

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { CloseHandle(handle); }
};

// The path the system reaches through all links, in the extended form.
fs::path FinalPath(HANDLE handle, const fs::path& path)
{
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            throw Error(path, Fill(_("cannot find the file the link names: {0}"), {WindowsReason(GetLastError())}));
        if (length < text.size()) {
            text.resize(length);
            return fs::path(text);
        }
        text.resize(length);
    }
}

// Whether the file is open elsewhere in a way that refuses the access the
// replace needs: ReplaceFileW opens it for reading, writing and deletion,
// sharing everything, which a program that opened it without sharing
// deletion or writing (a game reading its archive) refuses with a sharing
// violation. kom's own readers share everything and do not count.
bool HeldByAnother(const fs::path& path)
{
    const HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(handle);
    return false;
}

} // namespace

ReplaceTarget FindReplaceTarget(const fs::path& path)
{
    const std::wstring& text = path.native();
    if (!text.empty() && (text.back() == L'\\' || text.back() == L'/'))
        throw Error(path, _("cannot write: ends in a separator"));
    if (NamesFolderOnly(path))
        throw Error(path, _("cannot write: is a folder"));
    // The system takes a device's name (NUL, con.kom) for the device in any
    // folder: its full path is then the device's own.
    if (NamesDevice(path))
        throw Error(path, _("cannot write: is a device name"));

    ReplaceTarget target;
    target.path = path;
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND)
            return target;
        throw Error(path, Fill(_("cannot read attributes: {0}"), {WindowsReason(code)}));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw Error(path, _("cannot write: is a folder"));
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        throw Error(path, _("cannot write: is a device"));

    // Links are followed to the file they name.
    const HANDLE handle = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            throw Error(path, _("cannot write: is a link that names no file"));
        throw Error(path, Fill(_("cannot read attributes: {0}"), {WindowsReason(code)}));
    }
    const HandleCloser closer{handle};
    if (GetFileType(handle) != FILE_TYPE_DISK)
        throw Error(path, _("cannot write: is a device"));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        throw Error(path, Fill(_("cannot read attributes: {0}"), {WindowsReason(GetLastError())}));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw Error(path, _("cannot write: is a folder"));
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        target.path = FinalPath(handle, path);
    target.exists = true;
    target.otherNames = info.nNumberOfLinks > 1 ? info.nNumberOfLinks - 1 : 0;
    target.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    target.held = HeldByAnother(target.path);
    return target;
}

void GiveAttributesOf(File& temporary, const ReplaceTarget& target)
{
    // Not every ReplaceFileW keeps them (Wine's does not), and a rename
    // never does: the hidden, system and not-indexed attributes are the
    // archive's, whatever file holds its content. Set through the handle,
    // before the file is closed and its name could reach another file.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (!target.exists)
        return;
    const DWORD before = GetFileAttributesW(SystemPath(target.path).c_str());
    if (before == INVALID_FILE_ATTRIBUTES || (before & kKept) == 0)
        return;
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(temporary.NativeHandle(), FileBasicInfo, &info, sizeof info))
        throw Error(temporary.path(), Fill(_("cannot read attributes: {0}"), {WindowsReason(GetLastError())}));
    info.FileAttributes = (info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) | (before & kKept);
    if (!SetFileInformationByHandle(temporary.NativeHandle(), FileBasicInfo, &info, sizeof info))
        throw Error(temporary.path(),
                    Fill(_("cannot give the new file the old one's mode: {0}"), {WindowsReason(GetLastError())}));
}

void ReplaceWith(const fs::path& temporary, const ReplaceTarget& target, const fs::path& reportAs)
{
    const std::wstring targetPath = SystemPath(target.path);
    // ReplaceFileW keeps the replaced file's ACL and creation time; where
    // it cannot be used (the file went meanwhile, a file system without it)
    // the rename, written through, replaces it as it stands.
    if (target.exists && ReplaceFileW(targetPath.c_str(), SystemPath(temporary).c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                                      nullptr)) {
        // ReplaceFileW has no write-through: the file's own flush makes
        // its new name and content last (NTFS logs them together).
        const HANDLE replaced = CreateFileW(targetPath.c_str(), GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (replaced != INVALID_HANDLE_VALUE) {
            FlushFileBuffers(replaced);
            CloseHandle(replaced);
        }
        return;
    }
    try {
        RenameReplacing(temporary, target.path);
    } catch (const Error& error) {
        throw Error(reportAs, error.reason());
    }
}

} // namespace kom
