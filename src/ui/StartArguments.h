// komdrop's command line, for both front ends: komdrop [--] [PATH...],
// komdrop --help, komdrop --version.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kom::ui {

enum class StartAction { Open, Help, Version };

struct StartRequest {
    StartAction action = StartAction::Open;
    std::vector<std::filesystem::path> paths;   // Open: handled as a drop of them (none: just the window)
};

// An option counts only as the first argument: -h or --help, --version, or
// "--", which ends the options so that a path may begin with "-". Every
// other argument is a path, as a file manager passes them.
StartRequest ParseStartArguments(std::vector<std::filesystem::path> arguments);

// What --help shows: the usage, what the window does, the exit status.
std::string StartHelpText();
// What --version shows: "komdrop 1.0.0".
std::string VersionText();

} // namespace kom::ui
