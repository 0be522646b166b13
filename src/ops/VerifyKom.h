// Checking an archive without writing anything.
#pragma once

#include "ops/OperationOptions.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kom {

struct Problem {
    std::string entry;  // empty for the archive as a whole
    std::string what;
};

// A report lists at most this many problems; one more line then says how
// many were left out, so that a table of a million damaged entries does
// not make a report larger than the archive.
constexpr std::size_t kMostProblemsListed = 1000;

struct VerifyReport {
    std::size_t entries = 0;
    std::uint64_t decodedBytes = 0;
    std::vector<Problem> problems;
};

// Reads the archive as the unpacker does and checks that every entry decodes
// completely to its Size, that each CheckSum follows the running checksum,
// that the header counts the entries, and that the data ends with the file.
// A layout that cannot be read at all is one problem. Throws Error only
// when the archive cannot be opened.
VerifyReport VerifyKom(const std::filesystem::path& archive, const OperationOptions& options = {});

} // namespace kom
