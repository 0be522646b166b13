#include "browse/OpenDecision.h"

#include "cli/TerminalText.h"
#include "platform/Translation.h"

#include <algorithm>
#include <cstdlib>

namespace kom::browse {

namespace {

// What Windows runs besides PATHEXT: shortcuts, screen savers, HTML
// applications, installers and their patches, control panel items, Java
// archives, and the scripts and registry files its hosts carry out.
constexpr const char* kWindowsAlsoRuns[] = {".lnk", ".url", ".scr", ".hta", ".msi", ".msp", ".cpl",
                                            ".jar", ".ps1", ".vbs", ".js",  ".wsf", ".reg"};
// PATHEXT when the environment has none: its value on Windows 10.
constexpr const char* kUsualPathext = ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC";

// What a Linux desktop runs when xdg-open is handed it: launchers, scripts
// given to their interpreters, programs of other systems given to their
// loaders (Wine, Java) and self-running images.
constexpr const char* kLinuxRuns[] = {".desktop", ".kdelnk", ".sh",  ".bash", ".csh", ".ksh", ".zsh",
                                      ".py",      ".pl",     ".rb",  ".run",  ".bin", ".appimage",
                                      ".exe",     ".com",    ".bat", ".cmd",  ".msi", ".lnk",
                                      ".scr",     ".pif",    ".jar"};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The name's last component, as the file taken out of the archive is named.
std::string_view LastComponent(std::string_view name)
{
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

} // namespace

RunRules RunRules::Windows(std::string_view pathext)
{
    if (pathext.empty())
        pathext = kUsualPathext;
    RunRules rules;
    while (!pathext.empty()) {
        const std::size_t semicolon = pathext.find(';');
        std::string_view ending = pathext.substr(0, semicolon);
        pathext = semicolon == std::string_view::npos ? std::string_view() : pathext.substr(semicolon + 1);
        while (!ending.empty() && ending.front() == ' ')
            ending.remove_prefix(1);
        while (!ending.empty() && ending.back() == ' ')
            ending.remove_suffix(1);
        if (ending.empty())
            continue;
        std::string lower = Lower(ending);
        if (lower.front() != '.')
            lower.insert(lower.begin(), '.');
        rules.endings.push_back(std::move(lower));
    }
    for (const char* ending : kWindowsAlsoRuns)
        rules.endings.emplace_back(ending);
    return rules;
}

RunRules RunRules::Linux()
{
    RunRules rules;
    for (const char* ending : kLinuxRuns)
        rules.endings.emplace_back(ending);
    return rules;
}

RunRules RunRules::OfThisSystem()
{
#ifdef _WIN32
    const char* pathext = std::getenv("PATHEXT");
    return Windows(pathext ? pathext : "");
#else
    return Linux();
#endif
}

bool WouldRun(std::string_view entryName, const RunRules& rules)
{
    std::string_view name = LastComponent(entryName);
    // Windows drops trailing dots and spaces from a file's name: "x.bat. " is x.bat.
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.remove_suffix(1);
    const std::string lower = Lower(name);
    return std::any_of(rules.endings.begin(), rules.endings.end(), [&](const std::string& ending) {
        return lower.size() >= ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0;
    });
}

OpenDecision DecideOpen(std::string_view entryName, const RunRules& rules)
{
    if (!WouldRun(entryName, rules))
        return {true, {}};
    return {false, Fill(_("\"{0}\" is not opened: the system would run it as a program instead of showing it. It is "
                          "shown here as it is."),
                        {cli::TerminalText(LastComponent(entryName))})};
}

} // namespace kom::browse
