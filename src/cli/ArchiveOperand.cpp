#include "cli/Commands.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"

namespace kom::cli {

std::filesystem::path ArchiveOperand(const std::string& operand)
{
    const std::filesystem::path path = PathFromUtf8(operand);
    if (NamesFolderOnly(path))
        throw Error(path, "cannot open: not a file");
    return path;
}

} // namespace kom::cli
