// An archive whose header and table are sound but some of whose entries are
// not: the operation has done all it could with the intact entries before
// this is thrown, and names each damaged one.
#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kom {

struct DamagedEntry {
    std::string entry;   // the entry's label (its name, or its place in the table)
    std::string reason;
};

class DamagedEntriesError : public Error {
public:
    // damaged must not be empty; what() names the first few and how many.
    DamagedEntriesError(std::filesystem::path archive, std::vector<DamagedEntry> damaged);
    const std::vector<DamagedEntry>& damaged() const noexcept { return damaged_; }

private:
    std::vector<DamagedEntry> damaged_;
};

} // namespace kom
