#include "platform/FolderCase.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace kom {

bool FolderMergesCase(const std::filesystem::path& folder)
{
#ifdef _WIN32
    (void)folder;
    return true;
#else
    try {
        // The temporary name is lower-case letters and digits: its upper-case
        // twin names the same file only where the folder merges case.
        const TempFile probe = TempFile::Create(folder, "kom-case", folder);
        std::string twin = Utf8FromPath(probe.path().filename());
        std::transform(twin.begin(), twin.end(), twin.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        std::error_code ignored;
        return std::filesystem::equivalent(probe.path(), folder / PathFromUtf8(twin), ignored);
    } catch (const Error&) {
        return false;
    }
#endif
}

} // namespace kom
