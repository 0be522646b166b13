#include "ops/OpenArchive.h"

#include "platform/Error.h"

namespace kom {

OpenedArchive OpenArchive(const std::filesystem::path& archive, EntriesPastEnd pastEnd)
{
    File file = File::OpenRead(archive);
    try {
        ArchiveIndex index = ReadArchiveIndex(file, pastEnd);
        return {std::move(file), std::move(index)};
    } catch (const FormatError& error) {
        throw Error(archive, error.entry(), error.what());
    }
}

} // namespace kom
