#include "platform/FileSystem.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileObserver.h"
#include "platform/Translation.h"
#include "platform/win32/FileStamp.h"
#include "platform/win32/SystemPath.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

// Win32 calls only: the C++ library's own file-system functions take paths
// only up to MAX_PATH here (its folder listing even lists the current folder
// instead of a longer one), so none of them is used.

namespace kom {

namespace fs = std::filesystem;

namespace {

// What a path names, links followed to their target.
struct Target {
    DWORD attributes = 0;
    std::uint64_t size = 0;
};

// The codes that mean "nothing there", which InformationOf turns into nullopt; another code, such
// as access denied, throws. ERROR_CANT_RESOLVE_FILENAME covers links that lead round in a circle.
bool IsAbsence(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME ||
           code == ERROR_BAD_NETPATH || code == ERROR_CANT_RESOLVE_FILENAME;
}

// What path names, links followed (FILE_FLAG_BACKUP_SEMANTICS opens
// folders too; without FILE_FLAG_OPEN_REPARSE_POINT a link is followed);
// nullopt when nothing is there.
std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const fs::path& path)
{
    const HANDLE handle = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (IsAbsence(code))
            return std::nullopt;
        throw Error(path, Fill(_("cannot read attributes: {0}"), {WindowsReason(code)}));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info);
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (!ok)
        throw Error(path, Fill(_("cannot read attributes: {0}"), {WindowsReason(code)}));
    return info;
}

// What the link at path points to; nullopt when it points nowhere.
std::optional<Target> LinkTarget(const fs::path& path)
{
    // Works for a path that is no link as well, and IsRegularFile relies on that.
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOf(path);
    if (!info)
        return std::nullopt;
    return Target{info->dwFileAttributes, static_cast<std::uint64_t>(info->nFileSizeHigh) << 32 | info->nFileSizeLow};
}

// Never gives DanglingLink: that takes a missing target, which ListFolder sees for itself.
FolderItem::Kind KindOf(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FolderItem::Kind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return FolderItem::Kind::Other;
    return FolderItem::Kind::RegularFile;
}

// A search handle must be closed with FindClose; CloseHandle is wrong for it.
struct FindCloser {
    void operator()(HANDLE handle) const noexcept { FindClose(handle); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

// Creates the folder (full is absolute) and its missing parents. Returns
// the error of the first creation that failed, or 0 when the folder is
// there; a parent that cannot be created shows as the cause.
DWORD CreateFolderChain(const fs::path& full)
{
    // A file of that name also ends the recursion with 0; CreateFolders tells the two apart
    // afterwards.
    if (GetFileAttributesW(SystemPath(full).c_str()) != INVALID_FILE_ATTRIBUTES)
        return 0;
    const fs::path parent = full.parent_path();
    // Parents come first. For C:\a\b\c with only C:\a there, the calls go down to C:\a, then b is
    // made, then c. A root has no relative path, which ends the recursion.
    const DWORD parentCode = full.has_relative_path() && parent != full ? CreateFolderChain(parent) : 0;
    // Another process may make the folder between the check and this call, which counts as
    // success.
    if (!CreateDirectoryW(SystemPath(full).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return parentCode ? parentCode : GetLastError();
    return 0;
}

} // namespace

void CreateFolders(const fs::path& folder)
{
    const std::optional<std::wstring> resolved = FullPath(folder);
    if (!resolved)
        throw Error(folder, Fill(_("cannot create folder: {0}"), {WindowsReason(GetLastError())}));
    // A device's name ("CON", "aux.txt") stands for the device in any folder.
    if (NamesDevice(folder))
        throw Error(folder, _("cannot create folder: is a device name"));
    fs::path full(*resolved);
    if (!full.has_filename() && full.has_relative_path())
        full = full.parent_path();
    const DWORD code = CreateFolderChain(full);
    const DWORD attributes = GetFileAttributesW(SystemPath(full).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    if (attributes != INVALID_FILE_ATTRIBUTES)
        throw Error(folder, _("cannot create folder: a file of that name is in the way"));
    throw Error(folder, Fill(_("cannot create folder: {0}"), {WindowsReason(code ? code : GetLastError())}));
}

bool IsFolder(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // For a link these attributes are the link's own, so only other paths can be answered without
    // opening anything.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return attributes & FILE_ATTRIBUTE_DIRECTORY;
    try {
        const std::optional<Target> target = LinkTarget(path);
        return target && (target->attributes & FILE_ATTRIBUTE_DIRECTORY);
    } catch (const Error&) {
        return false;
    }
}

bool IsRegularFile(const fs::path& path)
{
    try {
        const std::optional<Target> target = LinkTarget(path);
        return target && KindOf(target->attributes) == FolderItem::Kind::RegularFile;
    } catch (const Error&) {
        return false;
    }
}

void RenameReplacing(const fs::path& from, const fs::path& to)
{
    if (!MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw Error(to, Fill(_("cannot replace: {0}"), {WindowsReason(GetLastError())}));
}

bool RenameIfAbsent(const fs::path& from, const fs::path& to)
{
    if (MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return false;
    throw Error(to, Fill(_("cannot create: {0}"), {WindowsReason(code)}));
}

bool NameInUse(const fs::path& path)
{
    // The link itself is asked about, not its target, so a dangling link still counts as in use.
    return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Unlike InformationOf, gives nullopt for a failure as well as for absence. Two hard links to one
// file give the same identity, as does a symbolic link and its target.
std::optional<FileIdentity> IdentityOf(const fs::path& path) noexcept
{
    std::wstring systemPath;
    // Building the path allocates memory, and an exception that left this noexcept function would
    // end the process.
    try {
        systemPath = SystemPath(path);
    } catch (...) {
        return std::nullopt;
    }
    const HANDLE handle = CreateFileW(systemPath.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

void GiveNewFileMode(File&)
{
}

void RefuseSharedFolderLink(const fs::path&)
{
}

void SyncFolder(const fs::path& folder)
{
    // MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the rename is on
    // the device; ReplaceFileW is followed by a FlushFileBuffers of the file.
    if (FileObserver* observer = CurrentFileObserver())
        observer->FolderSynced(folder);
}

// The stamp is that of a link's target, not of the link.
std::optional<FileStamp> StampOf(const fs::path& path)
{
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOf(path);
    if (!info)
        return std::nullopt;
    return StampFromInformation(*info);
}

// The result is dropped, so the file may still be there afterwards. A link is removed itself and
// its target stays; a folder is not removed.
void RemoveFile(const fs::path& path) noexcept
{
    DeleteFileW(SystemPath(path).c_str());
}

namespace {

// Calls visit(found) for every name in folder but "." and "..".
template <class Visit>
void ForEachFound(const fs::path& folder, Visit visit)
{
    WIN32_FIND_DATAW found{};
    FindHandle find(FindFirstFileExW(SystemPath(folder / L"*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE) {
        find.release();
        const DWORD code = GetLastError();
        // Only an empty drive root has not even "." and "..".
        if (code == ERROR_FILE_NOT_FOUND && IsFolder(folder))
            return;
        throw Error(folder, Fill(_("cannot list folder: {0}"), {WindowsReason(code)}));
    }
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            visit(found);
    } while (FindNextFileW(find.get(), &found));
    if (const DWORD code = GetLastError(); code != ERROR_NO_MORE_FILES)
        throw Error(folder, Fill(_("cannot list folder: {0}"), {WindowsReason(code)}));
}

} // namespace

// Bare names, without the folder, in the order the system gives them.
std::vector<fs::path> ListNames(const fs::path& folder)
{
    std::vector<fs::path> names;
    ForEachFound(folder, [&](const WIN32_FIND_DATAW& found) { names.emplace_back(found.cFileName); });
    return names;
}

std::vector<FolderItem> ListFolder(const fs::path& folder)
{
    std::vector<FolderItem> items;
    ForEachFound(folder, [&](const WIN32_FIND_DATAW& found) {
        FolderItem item;
        item.name = found.cFileName;
        item.path = folder / found.cFileName;
        std::optional<Target> target =
            Target{found.dwFileAttributes, static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow};
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            target = LinkTarget(item.path);
        item.kind = target ? KindOf(target->attributes) : FolderItem::Kind::DanglingLink;
        if (item.kind == FolderItem::Kind::RegularFile) {
            item.size = target->size;
            item.lastWrite = LastWriteSeconds(item.path);
        }
        items.push_back(std::move(item));
    });
    return items;
}

// Gives the last part as the folder spells it: for readme.TXT typed where ReadMe.txt is stored,
// ReadMe.txt. Whenever the lookup cannot be made or finds nothing, the typed name comes back
// unchanged.
fs::path NameInFolder(const fs::path& path)
{
    const fs::path typed = LastPart(path);
    // A wildcard would make the lookup a search; no file holds one.
    if (typed.native().find_first_of(L"*?") != std::wstring::npos)
        return typed;
    // The full path drops what Windows drops (trailing dots and spaces);
    // the listing gives the folder's own letter case.
    const std::optional<std::wstring> full = FullPath(path);
    if (!full)
        return typed;
    WIN32_FIND_DATAW found{};
    // Without a wildcard this finds at most the one entry of that name.
    const HANDLE search = FindFirstFileW(SystemPath(fs::path(*full)).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return typed;
    FindClose(search);
    return fs::path(found.cFileName);
}

} // namespace kom
