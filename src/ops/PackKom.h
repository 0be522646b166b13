// Packing: every file directly inside a folder goes into an archive.
#pragma once

#include "ops/OperationOptions.h"

#include <filesystem>

namespace kom {

// The archive a folder packs into, beside it: folder + name + ".Kom"; or,
// where no file has that name but exactly one regular file (links
// followed) has it in another letter case (the archive the folder was
// unpacked from, "data.kom" for "data"), that file. Letter case is compared
// as Windows compares names; only names are read, so what cannot be
// examined beside the folder does not matter. Throws Error when folder
// cannot be listed.
std::filesystem::path ArchivePathFor(const std::filesystem::path& folder, const std::filesystem::path& name);

// Packs the folder source into archive and returns archive. Regular files
// (links followed) are stored in a fixed order; sub-folders and special
// files are skipped, with a warning through options.warn, which also hears
// of names Windows cannot hold. Before any work, archive must name a
// regular file or nothing (see ArchiveTarget); a folder without files
// does not replace an archive that holds entries. Temporary files are made
// in the archive's folder; the archive is replaced in one step once
// complete, keeping its mode and owner: after a failure the previous
// archive is as it was and no temporary file is left. Throws Error naming
// the file at fault.
std::filesystem::path PackKomTo(const std::filesystem::path& source, const std::filesystem::path& archive,
                                const OperationOptions& options = {});

// PackKomTo(folder / name, ArchivePathFor(folder, name), options).
std::filesystem::path PackKom(const std::filesystem::path& folder, const std::filesystem::path& name,
                              const OperationOptions& options = {});

} // namespace kom
