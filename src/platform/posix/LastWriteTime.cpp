#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/FileSystem.h"

#include <sys/stat.h>

namespace kom {

// stat's own seconds: std::filesystem's clock holds only 1677-2262.
std::int64_t LastWriteSeconds(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw Error(path, Fill(_("cannot read attributes: {0}"), {SystemReason()}));
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

} // namespace kom
