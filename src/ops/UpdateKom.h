// Updating: an existing archive brought in line with a folder, keeping what
// has not changed as it was.
#pragma once

#include "ops/OperationOptions.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kom {

struct UpdateReport {
    enum class Action { Kept, Replaced, Added, Dropped };
    struct Item {
        Action action;
        std::string name;
    };
    // The archive's entries in table order (kept, replaced or dropped),
    // then the added ones in the order they were stored.
    std::vector<Item> items;
    bool rewritten = false;   // false: nothing changed, the archive was not touched
};

// Afterwards the archive holds exactly the files that packing folder would
// store. An entry whose file has the same bytes (same Size, then decoded
// and compared) keeps its compressed bytes, its Size, CompressedSize and
// FileTime texts and its place; an entry whose file changed is compressed
// again, takes the file's time and keeps its place; entries without a file
// (and all but the last of entries sharing a name) are dropped; new files
// follow in storing order. Every CheckSum is chained again. When nothing
// changed and the archive's checksums, entry count and end are right, the
// archive is not written at all, and nothing is created. Otherwise it is
// replaced in one step, keeping its mode and owner (a symbolic link is
// followed; see ArchiveTarget): after a failure it is as it was and no
// temporary file is left. Throws Error naming the file at fault.
UpdateReport UpdateKom(const std::filesystem::path& archive, const std::filesystem::path& folder,
                       const OperationOptions& options = {});

} // namespace kom
