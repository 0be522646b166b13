// Writing the bytes of named entries, one after another, to a sink.
#pragma once

#include "ops/OperationOptions.h"
#include "platform/Streams.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kom {

// Writes the decoded bytes of each named entry to out, in the order the
// names are given (a name given twice is written twice). A name is compared
// as the file system compares names (SameName); of entries that share a
// name, the last in the table is taken. Every name is looked up before
// anything is written: a name of no entry throws Error naming the archive
// and that name, and nothing is written. Damaged data throws Error naming
// the entry once the bytes before the damage have been written.
void CatKom(const std::filesystem::path& archive, const std::vector<std::string>& names, ByteSink& out,
            const OperationOptions& options = {});

} // namespace kom
