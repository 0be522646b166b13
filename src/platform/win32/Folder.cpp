#include "platform/Folder.h"

#include <system_error>

namespace kom {

namespace fs = std::filesystem;

// Paths of any length reach the system whole here: the folder is its path,
// and what is wrong with it shows when it is listed or a file in it opened.
std::shared_ptr<const Folder> Folder::Open(const fs::path& path)
{
    return std::shared_ptr<const Folder>(new Folder(path));
}

Folder::~Folder() = default;

std::vector<FolderItem> Folder::List() const
{
    std::vector<FolderItem> items = ListFolder(path_.empty() ? fs::path(".") : path_);
    for (FolderItem& item : items) {
        item.name = item.path.filename();
        item.path = PathOf(item.name);
    }
    return items;
}

std::vector<fs::path> Folder::Names() const
{
    return ListNames(path_.empty() ? fs::path(".") : path_);
}

std::optional<FileIdentity> Folder::IdentityOf(const fs::path& name) const noexcept
{
    return kom::IdentityOf(PathOf(name));
}

std::int64_t Folder::LastWriteSeconds(const fs::path& name) const
{
    return kom::LastWriteSeconds(PathOf(name));
}

std::size_t Folder::FilesBelow(const fs::path& name) const noexcept
{
    std::size_t files = 0;
    std::error_code error;
    fs::recursive_directory_iterator walk(PathOf(name), fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error))
        if (walk->is_regular_file(error))
            ++files;
    return files;
}

} // namespace kom
