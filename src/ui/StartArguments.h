// komdrop's command line, for both front ends: komdrop [--] [PATH...],
// komdrop --help, komdrop --version; on Windows also komdrop --register and
// komdrop --unregister (its place in Explorer, ui/win32/ShellRegistration).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kom::ui {

enum class StartAction { Open, Help, Version, Register, Unregister };

struct StartRequest {
    StartAction action = StartAction::Open;
    std::vector<std::filesystem::path> paths;   // Open: handled as a drop of them (none: just the window)
};

// An option counts only as the first argument: -h or --help, --version,
// --register and --unregister (Windows only), or "--", which ends the
// options so that a path may begin with "-". Every other argument is a
// path, as a file manager passes them.
StartRequest ParseStartArguments(std::vector<std::filesystem::path> arguments);

// What --help shows: the usage, what the window does, the exit status; on
// Windows, of komdrop.exe (its box, --register and --unregister).
std::string StartHelpText();
// What --version shows: "komdrop 1.0.0".
std::string VersionText();

} // namespace kom::ui
