// Starting the desktop's program for a file, without a shell and without
// waiting for it.
#pragma once

#include <filesystem>
#include <string>

namespace kom::view {

// Starts `xdg-open FILE` (found on PATH) with an argument vector, its input
// from /dev/null, and returns at once; the child is reaped when it ends.
// Throws kom::Error when it cannot be started.
void OpenWithDesktop(const std::filesystem::path& file);

} // namespace kom::view
