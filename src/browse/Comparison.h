// Ctrl+D: the archive shown compared with a folder or a second archive,
// each row marked as `kom diff` prints it (M, D; the A rows of files the
// archive lacks listed after the entries), and the comparison's write
// back, which is `kom update` of the folder.
#pragma once

#include "browse/EditPlans.h"
#include "ops/DiffKom.h"
#include "ops/OpenArchive.h"
#include "ops/OperationOptions.h"
#include "ops/UpdateKom.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kom::browse {

struct Comparison {
    std::filesystem::path other;
    bool withFolder = true;
    // Per entry number: its mark, nullopt where it equals the other side.
    std::vector<std::optional<Difference::Kind>> marks;
    // The names only the other side holds, in kom diff's order: rows after the entries.
    std::vector<std::string> added;
    std::size_t modified = 0;   // M and ! rows: update replaces both
    std::size_t deleted = 0;
    DiffReport report;   // as kom diff has it, with what was damaged or cut off
};

// Compares the archive (index as read from archivePath) with other, a
// folder (DiffFolder: what update would do) or an archive (DiffArchives).
// Throws Error naming the file at fault.
Comparison Compare(const std::filesystem::path& archivePath, const ArchiveIndex& index,
                   const std::filesystem::path& other, const OperationOptions& options = {});

// The mark as kom diff prints it: "M", "A", "D" or "!".
std::string MarkText(Difference::Kind kind);

// The question before the comparison is written back (default No), naming
// the counts: "Update the archive from the folder: 2 replaced, 1 added?";
// nullopt when the folder differs in nothing update would write.
std::optional<Question> UpdateQuestion(const Comparison& comparison);

// Writes a folder's comparison back: kom update of the folder, against
// the archive as the window read it.
UpdateReport WriteUpdate(const std::filesystem::path& archivePath, const Comparison& comparison,
                         const FileStamp& readAs, const OperationOptions& options = {});

} // namespace kom::browse
