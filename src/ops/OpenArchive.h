// An archive file opened for reading, with its layout read and checked.
#pragma once

#include "format/ArchiveIndex.h"
#include "platform/File.h"

#include <filesystem>

namespace kom {

struct OpenedArchive {
    File file;
    ArchiveIndex index;
};

// Throws Error naming the archive (and the entry at fault); with Refused, a
// cut-off archive is refused with CutOffReason.
OpenedArchive OpenArchive(const std::filesystem::path& archive, EntriesPastEnd pastEnd = EntriesPastEnd::Refused);

} // namespace kom
