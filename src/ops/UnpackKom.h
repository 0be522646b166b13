// Unpacking: every entry of an archive becomes a file in a folder beside it.
#pragma once

#include "ops/OperationOptions.h"

#include <filesystem>

namespace kom {

// True when the name's last four characters are ".kom" in any letter case.
bool IsArchiveName(const std::filesystem::path& name);

// The folder an archive unpacks into: folder + name without its last four
// characters. Throws Error, before anything is created, when what is left is
// not a plain name of a child of folder ("", ".", ".." from "...kom"), and
// on Windows when it is a name Windows cannot hold (WindowsNameProblem:
// "NUL" from "NUL.kom", "sp " from "sp .kom").
std::filesystem::path UnpackFolderFor(const std::filesystem::path& folder, const std::filesystem::path& name);

// Unpacks folder/name into UnpackFolderFor(folder, name) and returns that
// folder: ExtractKom of every entry. The header and the whole table are
// read and checked before the folder is created; each file appears
// complete or not at all; ExtractKom's warnings go to options.warn, each
// with the path of its entry's file. Throws Error; DamagedEntriesError once
// every intact entry is written, when some entries are damaged.
std::filesystem::path UnpackKom(const std::filesystem::path& folder, const std::filesystem::path& name,
                                const OperationOptions& options = {});

} // namespace kom
