// Packing: every file directly inside a folder goes into an archive beside it.
#pragma once

#include "ops/OperationOptions.h"

#include <filesystem>

namespace kom {

// The archive a folder packs into: folder + name + ".Kom".
std::filesystem::path ArchivePathFor(const std::filesystem::path& folder, const std::filesystem::path& name);

// Packs the folder folder/name into ArchivePathFor(folder, name) and returns
// that path. Regular files (links followed) are stored in a fixed order;
// sub-folders and special files are skipped. The archive is replaced in one
// step once complete: after a failure the previous archive is as it was and
// no temporary file is left. Throws Error naming the file at fault.
std::filesystem::path PackKom(const std::filesystem::path& folder, const std::filesystem::path& name,
                              const OperationOptions& options = {});

} // namespace kom
