// Writing chosen entries of an archive as files into a folder: what
// `unpack` does for every entry and `extract` for the entries asked for.
#pragma once

#include "names/NamePattern.h"
#include "ops/DamagedEntries.h"
#include "ops/OperationOptions.h"
#include "ops/Problem.h"

#include "platform/FolderCase.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kom {

struct ExtractRequest {
    std::filesystem::path archive;
    std::filesystem::path outputFolder;   // created when missing
    std::vector<std::string> patterns;    // entries to write (ChooseEntries); none: every entry
    bool ignoreCase = kNamesIgnoreCase;   // patterns match letters in either case
    bool setTimes = false;                // each file's last-write time from its FileTime
    bool keepExisting = false;            // never replace a file that is already there
    // Whether the output folder takes names that differ only in letter case
    // for one file; asked once the folder exists.
    std::function<bool(const std::filesystem::path& folder)> mergesCase = FolderMergesCase;
};

struct ExtractResult {
    std::size_t written = 0;               // files written
    std::vector<std::string> kept;         // keepExisting: entries not written, their file was there with other bytes
    std::vector<std::string> replaced;     // entries written over a file that held other bytes
    std::vector<std::string> unmatched;    // names and patterns that chose no entry, in the order given
    std::vector<DamagedEntry> damaged;     // entries that could not be written, in table order
    // A cut-off archive: what it lost, counting the chosen entries whose
    // data runs past the end (each in damaged, marked lost).
    std::optional<CutOff> cutOff;
    std::vector<Problem> warnings;         // e.g. a FileTime that names no time (with setTimes), an entry
                                           // whose file a later entry's bytes take, in table order
};

// The header and the whole table are read and checked before anything is
// created; a fault there throws Error and writes nothing. Then every chosen
// entry whose data decodes is written, each file complete or not at all
// (temporary name, then rename), and each entry that cannot be written is
// listed in damaged instead, whatever the number of threads: data that is
// damaged or runs past the end of a cut-off archive, a name the file
// system refuses, a folder in the way, a file that would replace the
// archive itself. Of chosen entries whose names are one file in the
// output folder (FileOwners, asking request.mergesCase), the last in the
// table is the one written and each earlier one is named in a warning.
// An existing file is compared with its entry (CompareExisting) only when
// it is kept or replaced: keepExisting lists in kept only the files that
// differ, a plain extract lists in replaced the files it overwrote that
// differed. Throws Error when a file cannot be written (the folder, the
// disk) or the caller stops the operation. Each file takes its name only
// when options.commitGate lets it (EnterCommit).
ExtractResult ExtractKom(const ExtractRequest& request, const OperationOptions& options = {});

} // namespace kom
