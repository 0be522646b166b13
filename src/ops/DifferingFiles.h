// Which files an extraction would replace with other bytes: the files of
// the user's that unpacking an archive again would overwrite.
#pragma once

#include "ops/ExtractKom.h"
#include "ops/OperationOptions.h"

#include <string>
#include <vector>

namespace kom {

// The names of the entries ExtractKom(request, options) would write over an
// existing file (links followed) whose bytes are not the entry's decoded
// bytes, in table order. A file whose size differs from the entry's Size is
// not read; one of the same size is compared by decoding the entry
// (SameContent); a file that cannot be read counts as differing. Nothing
// when the request keeps existing files or the output folder does not
// exist. Writes nothing. Throws Error when the archive cannot be read (as
// ExtractKom would) or the caller stops the operation.
std::vector<std::string> DifferingFiles(const ExtractRequest& request, const OperationOptions& options = {});

} // namespace kom
