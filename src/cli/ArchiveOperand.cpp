#include "cli/Commands.h"
#include "names/MemberOrder.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"

namespace kom::cli {

namespace {

// The name beside path that differs from its own only in letter case, or
// an empty string: what the user probably meant.
std::string NameInOtherCase(const std::filesystem::path& path)
{
    const SplitName split = SplitPath(path);
    const std::string wanted = Utf8FromPath(split.name);
    try {
        for (const std::filesystem::path& name : ListNames(split.folder.empty() ? "." : split.folder))
            if (SameNameIgnoringCase(Utf8FromPath(name), wanted))
                return Utf8FromPath(name);
    } catch (const Error&) {
        // No folder to look in: nothing to suggest.
    }
    return {};
}

} // namespace

std::filesystem::path ArchiveOperand(const std::string& operand)
{
    const std::filesystem::path path = PathFromUtf8(operand);
    if (NamesFolderOnly(path))
        throw Error(path, "cannot open: not a file");
    if (!NameInUse(path)) {
        const std::string other = NameInOtherCase(path);
        throw Error(path, other.empty() ? "no such archive" : "no such archive; did you mean " + other + "?");
    }
    return path;
}

} // namespace kom::cli
