#include "ops/OpenArchive.h"

#include "platform/Error.h"

namespace kom {

OpenedArchive OpenArchive(const std::filesystem::path& archive, EntriesPastEnd pastEnd)
{
    File file = File::OpenRead(archive);
    try {
        // Read whole, so that a cut-off archive is refused as one, with what
        // it lost, rather than at its first entry past the end.
        ArchiveIndex index = ReadArchiveIndex(file, EntriesPastEnd::Kept);
        if (pastEnd == EntriesPastEnd::Refused && index.dataEnd > index.archiveSize)
            throw Error(archive, CutOffReason(index));
        return {std::move(file), std::move(index)};
    } catch (const FormatError& error) {
        throw Error(archive, error.entry(), error.what());
    }
}

} // namespace kom
