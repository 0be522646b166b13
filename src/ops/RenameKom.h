// Renaming one entry of an archive.
#pragma once

#include "ops/OperationOptions.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

// The entry named oldName (chosen as LastNamed chooses it: its exact name
// first, and on Windows in any letter case where no entry has it exactly;
// of entries sharing the name, the last, as cat takes it) is named newName and keeps
// its stored bytes, texts and place; every other entry is kept as it lies.
// Refused, before anything is written, when no entry has oldName, when
// newName is a name the table cannot hold or one that would steer kom
// (SteeringNameProblem), and when another entry has newName, also in
// another letter case (Windows takes them for one file). A name Windows
// cannot hold or too long for a file is warned of (NameWarnings). Throws Error naming the archive
// and the entry; the archive is then as it was.
// Why the entry names[renamed] of a table whose names are names may not
// be named newName, as RenameKom refuses it, or nullopt when it may.
std::optional<std::string> RenameProblem(const std::vector<std::string_view>& names, std::size_t renamed,
                                         std::string_view newName);

// Returns the archive's stamp after the edit (EditResult::stamp).
FileStamp RenameKom(const std::filesystem::path& archive, const std::string& oldName, const std::string& newName,
                    const OperationOptions& options = {});

} // namespace kom
