#include "platform/FileSystem.h"

#include "platform/Error.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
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

SplitName SplitPath(const fs::path& path)
{
    std::error_code ignored;
    fs::path full = fs::absolute(path, ignored).lexically_normal();
    if (full.empty())
        full = path.lexically_normal();
    if (!full.has_filename() && full.has_relative_path())
        full = full.parent_path();
    return {full.parent_path(), full.filename()};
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
            if (!statusError)
                item.lastWrite = fs::last_write_time(item.path, statusError);
            if (statusError)
                throw Error(item.path, "cannot read attributes: " + statusError.message());
        }
        items.push_back(std::move(item));
    }
    if (error)
        throw Error(folder, "cannot list folder: " + error.message());
    return items;
}

} // namespace kom
