#include "cli/Commands.h"
#include "format/ArchiveIndex.h"
#include "names/MemberOrder.h"
#include "ops/OpenArchive.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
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

// Whether the file begins as an archive does; false when it cannot be read.
bool BeginsAsArchive(const std::filesystem::path& path)
{
    try {
        return BeginsWithSignature(File::OpenRead(path));
    } catch (const Error&) {
        return false;
    }
}

// Whether path is surely no archive: a folder, or a file that neither
// begins as an archive does nor can be read as one (another signature over
// a sound table is an archive still).
bool IsNoArchive(const std::filesystem::path& path)
{
    if (IsFolder(path))
        return true;
    if (!IsRegularFile(path) || BeginsAsArchive(path))
        return false;
    try {
        OpenArchive(path, EntriesPastEnd::Kept);
        return false;
    } catch (const NotAnArchiveError&) {
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

void CheckArchiveComesFirst(const std::string& archive, const std::vector<std::filesystem::path>& later)
{
    const std::filesystem::path path = PathFromUtf8(archive);
    if (archive.empty() || !IsNoArchive(path))
        return;
    for (const std::filesystem::path& other : later)
        if (!IsFolder(other) && BeginsAsArchive(other))
            throw Error(path, Fill(_("not a KOM archive; {0} is one: give the archive first"), {Utf8FromPath(other)}));
}

std::filesystem::path ArchiveOperand(const std::string& operand)
{
    const std::filesystem::path path = PathFromUtf8(operand);
    if (NamesFolderOnly(path))
        throw Error(path, _("cannot open: not a file"));
    if (!NameInUse(path)) {
        const std::string other = NameInOtherCase(path);
        throw Error(path, other.empty() ? std::string(_("no such archive"))
                                        : Fill(_("no such archive; did you mean {0}?"), {other}));
    }
    return path;
}

} // namespace kom::cli
