// Deleting entries from an archive by name or pattern.
#pragma once

#include "ops/OperationOptions.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kom {

struct DeleteReport {
    std::vector<std::string> removed;     // the entries removed, in table order
    std::vector<std::string> unmatched;   // names and patterns that chose no entry, in the order given
    bool rewritten = false;
};

// Removes every entry whose name is one of the operands or matches one as a
// pattern (MatchesPattern, as extract matches them); every other entry is
// kept as it lies. When an operand chooses no entry, nothing is written and
// it is listed in unmatched. Throws Error naming the file at fault; the
// archive is then as it was.
DeleteReport DeleteKom(const std::filesystem::path& archive, const std::vector<std::string>& operands,
                       const OperationOptions& options = {});

} // namespace kom
