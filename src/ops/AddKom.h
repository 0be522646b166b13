// Adding files to an archive, each as the entry of its name.
#pragma once

#include "ops/ArchiveEdit.h"
#include "ops/OperationOptions.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

struct AddedFile {
    std::filesystem::path path;
    std::string name;   // the entry it becomes, UTF-8
};

struct AddReport {
    std::vector<EditOutcome> outcomes;   // per file, in the order given: Kept (the same bytes), Replaced, Added
    bool rewritten = false;              // false: every file equals its entry, nothing was written
    std::optional<FileStamp> stamp;      // the archive's after the edit (EditResult::stamp)
};

// Each file becomes the entry of its name: where entries have that name,
// the last of them (the one an unpack leaves) takes the file's bytes in its
// place; other names are added at the end, in the order given. Every other
// entry is kept as it lies. A name the table cannot hold, a file that is
// not a regular file or is 2 GiB or more, the archive itself (by identity,
// whatever name reaches it), a name given twice, and a name
// equal to an entry's or another file's but for letter case (Windows takes
// them for one file) are refused before anything is written. Throws Error
// naming the file at fault; the archive is then as it was.
AddReport AddKom(const std::filesystem::path& archive, const std::vector<AddedFile>& files,
                 const OperationOptions& options = {});

// What AddKom would do with each file (Kept, Replaced, Added), in the
// order given, writing nothing: the same refusals, thrown the same way.
std::vector<EditOutcome> PreviewAdd(const OpenedArchive& archive, const std::filesystem::path& archivePath,
                                    const std::vector<AddedFile>& files, const OperationOptions& options = {});

// Why path, shown to the user as shown, is no file to add: it is a folder
// (or names one only, with a trailing separator); nullopt for any other.
std::optional<std::string> FolderOperandProblem(const std::filesystem::path& path, std::string_view shown);

} // namespace kom
