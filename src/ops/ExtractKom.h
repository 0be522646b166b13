// Writing chosen entries of an archive as files into a folder: what
// `unpack` does for every entry and `extract` for the entries asked for.
#pragma once

#include "ops/DamagedEntries.h"
#include "ops/OperationOptions.h"
#include "ops/Problem.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kom {

struct ExtractRequest {
    std::filesystem::path archive;
    std::filesystem::path outputFolder;   // created when missing
    std::vector<std::string> patterns;    // entries to write (MatchesPattern); none: every entry
    bool setTimes = false;                // each file's last-write time from its FileTime
    bool keepExisting = false;            // never replace a file that is already there
};

struct ExtractResult {
    std::size_t written = 0;               // files written
    std::vector<std::string> kept;         // entries not written: a file of that name was there
    std::vector<std::string> unmatched;    // patterns that chose no entry, in the order given
    std::vector<DamagedEntry> damaged;     // entries that could not be written, in table order
    std::vector<Problem> warnings;         // e.g. a FileTime that names no time (with setTimes)
};

// The header and the whole table are read and checked before anything is
// created; a fault there throws Error and writes nothing. Then every chosen
// entry whose data decodes is written, each file complete or not at all
// (temporary name, then rename), and each entry whose data is damaged is
// listed in damaged instead, as is an entry whose file would replace the
// archive itself. Of chosen entries that share a name, the last
// in the table is the one written. Throws Error when a file cannot be
// written or the caller stops the operation.
ExtractResult ExtractKom(const ExtractRequest& request, const OperationOptions& options = {});

} // namespace kom
