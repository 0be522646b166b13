// An archive whose header and table are sound but some of whose entries are
// not: the operation has done all it could with the intact entries before
// this is thrown, and names each damaged one.
#pragma once

#include "format/ArchiveIndex.h"
#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kom {

struct DamagedEntry {
    std::string entry;   // the entry's label (its name, or its place in the table)
    std::string reason;
    bool lost = false;   // its data runs past the end of a cut-off file
    // Its data is sound: its name, or what lies in the way, kept it from
    // being written.
    bool unwritable = false;
};

class DamagedEntriesError : public Error {
public:
    // damaged must not be empty; what() names the first few and how many.
    // cutOff: what a cut-off archive lost, the entries marked lost counted.
    DamagedEntriesError(std::filesystem::path archive, std::vector<DamagedEntry> damaged,
                        std::optional<CutOff> cutOff = std::nullopt);
    const std::vector<DamagedEntry>& damaged() const noexcept { return damaged_; }
    const std::optional<CutOff>& cutOff() const noexcept { return cutOff_; }

private:
    std::vector<DamagedEntry> damaged_;
    std::optional<CutOff> cutOff_;
};

} // namespace kom
