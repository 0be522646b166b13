#include "ui/StartArguments.h"

namespace kom::ui {

StartRequest ParseStartArguments(std::vector<std::filesystem::path> arguments)
{
    StartRequest request;
    if (!arguments.empty()) {
        const std::filesystem::path& first = arguments.front();
        if (first == "-h" || first == "--help")
            return {StartAction::Help, {}};
        if (first == "--version")
            return {StartAction::Version, {}};
        if (first == "--")
            arguments.erase(arguments.begin());
    }
    request.paths = std::move(arguments);
    return request;
}

std::string StartHelpText()
{
    return "usage: komdrop [PATH]\n"
           "       komdrop --help | --version\n"
           "\n"
           "Opens the drop window. Drop an archive X.kom (any letter case of .kom) on it to unpack it into the\n"
           "folder X beside it, or a folder F to pack it into the archive F.Kom beside it. Started with a PATH\n"
           "(as \"Open with\" does), the window handles it as a drop of it; -- before a PATH that begins with -\n"
           "keeps it from being taken for an option.\n"
           "\n"
           "Exit status: 0 when the window is closed, 1 when it cannot start (no graphical session).\n";
}

std::string VersionText()
{
    return "komdrop " KOM_VERSION "\n";
}

} // namespace kom::ui
