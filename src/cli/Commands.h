// The commands of the kom program. Each returns its exit status: 0 when all
// went well, 1 when an operation failed (after saying why on stderr).
#pragma once

#include "cli/Arguments.h"

namespace kom::cli {

int RunUnpack(const Arguments& arguments);
int RunPack(const Arguments& arguments);
int RunList(const Arguments& arguments);
int RunVerify(const Arguments& arguments);

// "kom: <what>" on stderr.
void ReportError(const std::string& what);

} // namespace kom::cli
