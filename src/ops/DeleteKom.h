// Deleting entries from an archive by name or pattern.
#pragma once

#include "names/NamePattern.h"
#include "ops/OperationOptions.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kom {

struct DeleteReport {
    std::vector<std::string> removed;     // the entries removed, in table order
    std::vector<std::string> unmatched;   // names and patterns that chose no entry, in the order given
    bool rewritten = false;
    std::optional<FileStamp> stamp;       // the archive's after the edit (EditResult::stamp); none when unmatched
};

// Removes every entry that the operands choose, as extract chooses them
// (SelectNames: an operand that is exactly an entry's name chooses the
// entries of that name and nothing else; any other is a pattern, letter
// case ignored with ignoreCase); every other entry is kept as it lies. When
// an operand chooses no entry, nothing is written and it is listed in
// unmatched. Throws Error naming the file at fault; the archive is then as
// it was.
DeleteReport DeleteKom(const std::filesystem::path& archive, const std::vector<std::string>& operands,
                       const OperationOptions& options = {}, bool ignoreCase = kNamesIgnoreCase);

// Removes exactly the entries numbered entries (0 for the first) in the
// table as it was read when the archive's stamp was options.readAs, which
// must be given: the numbers mean that table, and HoldArchive refuses an
// archive that is no longer so. Of entries sharing a name, only those
// numbered go. A number past the table throws Error naming the archive;
// the archive is then as it was.
DeleteReport DeleteKomEntries(const std::filesystem::path& archive, const std::vector<std::size_t>& entries,
                              const OperationOptions& options);

} // namespace kom
