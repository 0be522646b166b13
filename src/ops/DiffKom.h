// What differs between an archive and a folder (what update would do), or
// between two archives.
#pragma once

#include "ops/OperationOptions.h"
#include "ops/Problem.h"
#include "ops/UpdateKom.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kom {

struct Difference {
    enum class Kind {
        Modified,   // M: both hold the name, with other bytes
        Added,      // A: only the folder, or the second archive, holds it
        Deleted,    // D: only the (first) archive holds it
        Damaged,    // !: both hold the name, and the (or an) entry's data does not decode
    };
    Kind kind;
    std::string name;
};

struct DiffReport {
    std::vector<Difference> differences;
    // Entries whose data had to be decoded and did not decode: the archive
    // that holds them and why. Such an entry counts as differing, as
    // Damaged (or, lost to a cut-off end, as Modified).
    std::vector<std::pair<std::filesystem::path, Problem>> damaged;
    // Each archive that is cut off, with what it lost. An entry of it whose
    // data runs past the end is not compared: it is in damaged, marked lost
    // (an M when the other side holds the name; else its D or A as usual).
    std::vector<std::pair<std::filesystem::path, CutOff>> cutOffs;
};

// The differences in the order update would write the entries: M for an
// entry it would replace, ! for a damaged one it would replace, D for an entry with no file of its own (kept, or
// dropped with dropMissing), at their places in the table, then A for the
// files it would add. Of a cut-off archive, the entries inside the file are
// compared as usual. Writes nothing (but for the file FolderMergesCase
// makes and removes in the folder to see whether it merges letter case).
// Throws Error naming the file at fault.
DiffReport DiffFolder(const std::filesystem::path& archive, const std::filesystem::path& folder,
                      const OperationOptions& options = {}, const UpdateChoices& choices = {});

// The same for an update report: the differences it names.
std::vector<Difference> DifferencesOf(const UpdateReport& report);

// Two archives compared by entry name (exact; of entries sharing a name,
// the last) and content: equal stored bytes are equal without decoding,
// other entries are decoded side by side. M (! where one side's data does
// not decode) and D for the first archive's
// names in its table order, then A for the names only the second holds, in
// its order. Throws Error naming the archive for a header or table that
// cannot be read.
DiffReport DiffArchives(const std::filesystem::path& first, const std::filesystem::path& second,
                        const OperationOptions& options = {});

} // namespace kom
