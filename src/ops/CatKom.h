// Writing the bytes of named entries, one after another, to a sink.
#pragma once

#include "names/NamePattern.h"
#include "ops/OperationOptions.h"
#include "platform/Streams.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kom {

// Writes the decoded bytes of every entry that the operands choose
// (SelectNames: an entry's exact name, else a pattern, letter case ignored
// with ignoreCase) to out, in table order, each once; of entries that share
// a name exactly, only the last in the table is written, as it is the file
// an unpack leaves. Every operand is looked up before anything is written:
// one that chooses no entry throws Error naming the archive and that
// operand, and nothing is written. Of a cut-off archive, the entries that
// lie inside the file are written as from any other; a chosen entry whose
// data runs past the end throws Error naming that entry, before anything is
// written. Damaged data throws Error naming the entry once the bytes before
// the damage have been written.
void CatKom(const std::filesystem::path& archive, const std::vector<std::string>& operands, ByteSink& out,
            const OperationOptions& options = {}, bool ignoreCase = kNamesIgnoreCase);

} // namespace kom
