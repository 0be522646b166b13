// Where the program that runs lies, found from the system rather than from
// its command line (argv[0] may be a bare name or a link).
#pragma once

#include <filesystem>

namespace kom {

// The running program's own path, however long; throws Error when the
// system does not say.
std::filesystem::path RunningProgram();

} // namespace kom
