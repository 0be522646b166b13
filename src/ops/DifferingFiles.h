// Files already in an extract's output folder whose bytes differ from the
// entries that would replace them: what `unpack --keep` names, what a
// plain `unpack` counts, and what the window asks about before it writes.
#pragma once

#include "format/ArchiveIndex.h"
#include "ops/ExtractKom.h"
#include "ops/OperationOptions.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kom {

enum class ExistingFile {
    None,     // nothing has the name
    Same,     // a regular file holding exactly the entry's decoded bytes
    Differs,  // anything else: other bytes, a folder, a file that cannot be read
    Damaged,  // the entry's data does not decode: the file stays as it is
};

// What lies at target, compared with what the entry decodes to. A file
// whose size is not the entry's stated Size differs without being read;
// for the same size (or no stated Size) SameContent decides, reading the
// file once and decoding the entry to its end; an entry whose data does not
// decode is Damaged, whatever the file holds. Errors in reading the file
// count as a difference.
ExistingFile CompareExisting(const ByteSource& archive, const IndexedEntry& entry, const std::filesystem::path& target);

// The names, in table order, of the files in request.outputFolder that
// ExtractKom(request) would overwrite (or, with keepExisting, keep) and that
// differ from the entries that would replace them (CompareExisting); a file
// whose entry is damaged is not among them, as no extract replaces it. Writes
// nothing; a missing folder holds none. Throws Error when the archive cannot
// be opened or its header or table is bad, as ExtractKom does, and when the
// caller stops it (options.stop).
std::vector<std::string> DifferingFiles(const ExtractRequest& request, const OperationOptions& options = {});

} // namespace kom
