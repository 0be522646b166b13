// Packing: every file directly inside a folder goes into an archive.
#pragma once

#include "ops/OperationOptions.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kom {

// The archive a folder packs into, beside it: folder + name + ".Kom"; or,
// where no file has that name but exactly one regular file (links
// followed) has it in another letter case (the archive the folder was
// unpacked from, "data.kom" for "data"), that file. Letter case is compared
// as Windows compares names; only names are read, so what cannot be
// examined beside the folder does not matter. Throws Error when folder
// cannot be listed.
std::filesystem::path ArchivePathFor(const std::filesystem::path& folder, const std::filesystem::path& name);

struct PackResult {
    std::filesystem::path archive;   // as given
    // Entries of the archive replaced that had no file of their own in the
    // folder (EntriesLeftOut), and so are no longer in it.
    std::size_t entriesLeftOut = 0;
    // Files inside the folder's sub-folders, at any depth: not packed.
    std::size_t filesInSubFolders = 0;
};

// Packs the folder source into archive. Regular files (links followed) are
// stored in a fixed order; sub-folders and special files are skipped, with
// a warning through options.warn, which also hears of names Windows cannot
// hold. Before any work, archive must name a regular file or nothing (see
// ArchiveTarget); a folder without files does not replace an archive that
// holds entries. Temporary files are made in the archive's folder; the
// archive is replaced in one step once complete, keeping its mode and
// owner: after a failure the previous archive is as it was and no
// temporary file is left. Throws Error naming the file at fault.
PackResult PackKomTo(const std::filesystem::path& source, const std::filesystem::path& archive,
                     const OperationOptions& options = {});

// PackKomTo(folder / name, ArchivePathFor(folder, name), options).
PackResult PackKom(const std::filesystem::path& folder, const std::filesystem::path& name,
                   const OperationOptions& options = {});

// The names, in table order, of the entries of the archive that packing
// source would replace that have no file of their own among the folder's members (FilesOfEntries, names
// compared as the folder compares them), and so would not be in the new
// archive. None when archive names nothing or no archive whose table can be
// read (packing keeps nothing of it anyway). Writes nothing; warns of
// nothing. Throws Error as PackKomTo does before it reads any file (the
// folder cannot be listed, a member cannot be stored), and when the caller
// stops it.
std::vector<std::string> EntriesLeftOut(const std::filesystem::path& source, const std::filesystem::path& archive,
                                        const OperationOptions& options = {});

} // namespace kom
