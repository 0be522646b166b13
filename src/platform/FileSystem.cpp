#include "platform/FileSystem.h"

#include "platform/Error.h"

#include <cstdlib>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace kom {

namespace fs = std::filesystem;

void CreateFolders(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder))
        throw Error(folder, "cannot create folder: " +
                                (error ? error.message() : std::string("a file of that name is in the way")));
}

bool IsFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

namespace {

using Text = fs::path::string_type;

bool IsSeparator(fs::path::value_type c)
{
#ifdef _WIN32
    return c == L'\\' || c == L'/';
#else
    return c == '/';
#endif
}

// Where the last part of the path lies in its text: after the root, without
// trailing separators.
struct PartBounds {
    std::size_t start = 0;
    std::size_t end = 0;
};

PartBounds FindLastPart(const fs::path& path)
{
    const Text& text = path.native();
    const std::size_t root = path.root_path().native().size();
    std::size_t end = text.size();
    while (end > root && IsSeparator(text[end - 1]))
        --end;
    std::size_t start = end;
    while (start > root && !IsSeparator(text[start - 1]))
        --start;
    return {start, end};
}

bool GivesNoName(const Text& part)
{
    const auto dot = static_cast<fs::path::value_type>('.');
    return part.empty() || (part.size() == 1 && part[0] == dot) ||
           (part.size() == 2 && part[0] == dot && part[1] == dot);
}

// The path's real location as the system resolves it: links and ".." on
// POSIX, the system's own textual rule on Windows.
fs::path RealPath(const fs::path& path)
{
#ifdef _WIN32
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size ? GetFullPathNameW(path.c_str(), size, full.data(), nullptr) : 0;
    if (length == 0 || length >= size)
        throw Error(path, "cannot find the full path: " + WindowsReason(GetLastError()));
    full.resize(length);
    return fs::path(full);
#else
    struct Freed {
        void operator()(char* p) const { std::free(p); }
    };
    const std::unique_ptr<char, Freed> full(::realpath(path.c_str(), nullptr));
    if (!full)
        throw Error(path, "cannot find the real path: " + SystemReason());
    return fs::path(full.get());
#endif
}

} // namespace

fs::path LastPart(const fs::path& path)
{
    const PartBounds last = FindLastPart(path);
    return fs::path(path.native().substr(last.start, last.end - last.start));
}

bool NamesFolderOnly(const fs::path& path)
{
    const PartBounds last = FindLastPart(path);
    return last.end != path.native().size() || GivesNoName(path.native().substr(last.start, last.end - last.start));
}

namespace {

// The folder part and the last part of a path whose last part is a name.
SplitName SplitAsTyped(const fs::path& path)
{
    const Text& text = path.native();
    const PartBounds last = FindLastPart(path);
    // The separators before the name go, but a root's own stays.
    const std::size_t root = path.root_path().native().size();
    std::size_t folderEnd = last.start;
    while (folderEnd > root && IsSeparator(text[folderEnd - 1]))
        --folderEnd;
    return {fs::path(text.substr(0, folderEnd)), fs::path(text.substr(last.start, last.end - last.start)),
            last.end != text.size()};
}

} // namespace

SplitName SplitPath(const fs::path& path)
{
    if (!GivesNoName(LastPart(path).native()))
        return SplitAsTyped(path);
    SplitName split = SplitAsTyped(RealPath(path));
    split.namesFolder = true;
    return split;
}

void RenameReplacing(const fs::path& from, const fs::path& to)
{
#ifdef _WIN32
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw Error(to, "cannot replace: " + WindowsReason(GetLastError()));
#else
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw Error(to, "cannot replace: " + error.message());
#endif
}

bool RenameIfAbsent(const fs::path& from, const fs::path& to)
{
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return false;
    throw Error(to, "cannot create: " + WindowsReason(code));
#else
#ifdef __linux__
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw Error(to, "cannot create: " + SystemReason());
#endif
    // A file system without the no-replace rename: a hard link is just as
    // exclusive, and the temporary name is then removed.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        if (errno != EPERM && errno != EOPNOTSUPP)
            throw Error(to, "cannot create: " + SystemReason());
        // Neither (FAT, some network shares): look, then rename. Only a file
        // made in the instant between the two can still be replaced.
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(to, ignored)))
            return false;
        RenameReplacing(from, to);
        return true;
    }
    ::unlink(from.c_str());
    return true;
#endif
}

std::vector<FolderItem> ListFolder(const fs::path& folder)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        throw Error(folder, "cannot list folder: " + error.message());

    std::vector<FolderItem> items;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        FolderItem item;
        item.path = it->path();
        std::error_code statusError;
        const fs::file_status status = fs::status(item.path, statusError);
        if (statusError && statusError != std::errc::no_such_file_or_directory)
            throw Error(item.path, "cannot read attributes: " + statusError.message());
        if (!fs::exists(status)) {
            item.kind = FolderItem::Kind::DanglingLink;
        } else if (fs::is_directory(status)) {
            item.kind = FolderItem::Kind::Folder;
        } else if (fs::is_regular_file(status)) {
            item.kind = FolderItem::Kind::RegularFile;
            item.size = fs::file_size(item.path, statusError);
            if (statusError)
                throw Error(item.path, "cannot read attributes: " + statusError.message());
            item.lastWrite = LastWriteSeconds(item.path);
        }
        items.push_back(std::move(item));
    }
    if (error)
        throw Error(folder, "cannot list folder: " + error.message());
    return items;
}

} // namespace kom
