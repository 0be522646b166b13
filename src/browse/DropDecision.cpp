/*
 * Chooses between opening and adding from the number of dropped paths and whether an archive is
 * shown, reading a file's first bytes only when a single path lands on a shown archive.
 */
#include "browse/DropDecision.h"

#include "format/ArchiveIndex.h"
#include "ops/UnpackKom.h"
#include "platform/Error.h"
#include "platform/File.h"

#include <system_error>

namespace kom::browse {

bool IsArchiveFile(const std::filesystem::path& file)
{
    std::error_code error;
    // The name is tested first, so other files are not opened; the error_code overload turns a
    // failed status query into false instead of an exception.
    if (!IsArchiveName(file.filename()) || !std::filesystem::is_regular_file(file, error))
        return false;
    try {
        return BeginsWithSignature(File::OpenRead(file));
    } catch (const Error&) {
        return false;
    }
}

DropDecision DecideDrop(const std::vector<std::filesystem::path>& dropped, bool archiveShown)
{
    if (dropped.empty())
        return {};
    if (!archiveShown)
        return {DropAction::OpenArchive, dropped.front()};
    if (dropped.size() == 1 && IsArchiveFile(dropped.front()))
        return {DropAction::OpenArchive, dropped.front()};
    return {DropAction::AddFiles, {}};
}

} // namespace kom::browse
