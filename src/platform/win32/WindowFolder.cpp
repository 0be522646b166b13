/*
 * Gives each window a temporary folder of its own and clears away those whose window has ended. A
 * marker file beside the folder, held open for the life of the WindowFolder, tells the two apart:
 * the system deletes it with its last handle, even after a crash. RemoveDeadWindowFolders
 * therefore takes a folder with the right prefix and no marker for dead, unless a keep file stands
 * beside it.
 */
#include "platform/WindowFolder.h"

#include "platform/Error.h"

#include <random>
#include <string>
#include <system_error>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kom {

namespace {

std::filesystem::path ParentOrTemp(const std::filesystem::path& parent)
{
    return parent.empty() ? SystemTempFolder() : parent;
}

std::wstring RandomName()
{
    // The process id is mixed in so that two processes differ even where random_device gives both
    // the same value.
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(GetCurrentProcessId())};
    static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring name(kWindowFolderPrefix.begin(), kWindowFolderPrefix.end());
    // The array has 37 elements with its terminating zero; less one, the index stays within the 36
    // letters and digits.
    for (int i = 0; i < 10; ++i)
        name += kLetters[generator() % (sizeof kLetters / sizeof kLetters[0] - 1)];
    return name;
}

std::wstring MarkerName(const std::wstring& folderName)
{
    return folderName + std::wstring(kWindowFolderMarker.begin(), kWindowFolderMarker.end());
}

} // namespace

std::filesystem::path SystemTempFolder()
{
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    // On success n leaves out the terminating zero, so at most 261 fits in 262; a larger n is the
    // size needed, with nothing usable in the buffer.
    if (n == 0 || n > MAX_PATH + 1)
        return std::filesystem::temp_directory_path();
    return std::filesystem::path(std::wstring(buffer, n));
}

WindowFolder::WindowFolder(const std::filesystem::path& parentFolder)
{
    const std::filesystem::path parent = ParentOrTemp(parentFolder);
    for (int attempt = 0;; ++attempt) {
        const std::wstring name = RandomName();
        // The marker comes before the folder: made the other way round, a sweep by another process
        // could find the folder without one and delete it.
        const std::filesystem::path markerPath = parent / MarkerName(name);
        const std::filesystem::path folder = parent / name;
        // Made and held in one call, shared with no one, gone with the
        // last handle: also when the process is killed.
        HANDLE marker = CreateFileW(markerPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (marker == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // A taken name is tried again with a new one; the 101st collision in a row throws.
            if (error == ERROR_FILE_EXISTS && attempt < 100)
                continue;
            throw Error(markerPath, WindowsReason(error));
        }
        if (!CreateDirectoryW(folder.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            // Closing also deletes the marker, so none is left for a name that was not won. The
            // error is read first because closing may change it.
            CloseHandle(marker);
            if (error == ERROR_ALREADY_EXISTS && attempt < 100)
                continue;
            throw Error(folder, WindowsReason(error));
        }
        path_ = folder;
        markerPath_ = markerPath;
        marker_ = marker;
        return;
    }
}

WindowFolder::~WindowFolder()
{
    std::error_code ignored;
    // The marker is closed last, so that no other process takes the folder for dead while it is
    // being emptied. What cannot be deleted is left without a marker, for a later sweep to find.
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::remove(path_.native() + std::wstring(kWindowFolderKeep.begin(), kWindowFolderKeep.end()), ignored);
    CloseHandle(static_cast<HANDLE>(marker_));
}

// Looks at the marker alone and not at a keep file, so a folder kept for its work counts as dead
// here too. A failure on the way answers false.
bool WindowFolderIsDead(const std::filesystem::path& path) noexcept
{
    try {
        const std::wstring prefix(kWindowFolderPrefix.begin(), kWindowFolderPrefix.end());
        const std::wstring name = path.filename().wstring();
        if (name.rfind(prefix, 0) != 0)
            return false;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // The constructor makes plain folders, so a link or junction that bears the prefix is not
        // one of them.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return false;
        // The marker goes with its window's last handle.
        const std::filesystem::path markerPath = path.parent_path() / MarkerName(name);
        // Only "not found" proves the marker gone; any other error, such as access denied, leaves
        // the folder counted as alive.
        return GetFileAttributesW(markerPath.c_str()) == INVALID_FILE_ATTRIBUTES &&
               GetLastError() == ERROR_FILE_NOT_FOUND;
    } catch (...) {
        return false;
    }
}

std::size_t RemoveDeadWindowFolders(const std::filesystem::path& parentFolder) noexcept
{
    std::size_t removed = 0;
    try {
        const std::filesystem::path parent = ParentOrTemp(parentFolder);
        const std::wstring prefix(kWindowFolderPrefix.begin(), kWindowFolderPrefix.end());
        std::error_code error;
        // A parent that cannot be listed ends the loop at once, with 0 removed.
        for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
            const std::wstring name = it->path().filename().wstring();
            if (name.rfind(prefix, 0) != 0)
                continue;
            const std::wstring keep(kWindowFolderKeep.begin(), kWindowFolderKeep.end());
            if (std::error_code absent; std::filesystem::exists(it->path().native() + keep, absent))
                continue;   // kept for the work it holds
            const DWORD attributes = GetFileAttributesW(it->path().c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            // The marker goes with its window's last handle; while the
            // window lives nobody else can open it.
            const std::filesystem::path markerPath = parent / MarkerName(name);
            if (GetFileAttributesW(markerPath.c_str()) != INVALID_FILE_ATTRIBUTES ||
                GetLastError() != ERROR_FILE_NOT_FOUND)
                continue;
            std::error_code ignored;
            std::filesystem::remove_all(it->path(), ignored);
            ++removed;
        }
    } catch (...) {
    }
    return removed;
}

// Nothing needs setting up: the system closes the marker's handle when the process ends, and a
// later RemoveDeadWindowFolders finds the folder.
void RemoveWindowFoldersWhenEnded() {}

} // namespace kom
