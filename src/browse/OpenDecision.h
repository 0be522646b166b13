// Whether Enter may hand an entry to the system's program for its type: a
// file the system would run rather than open (a program, a script, a
// shortcut, a launcher) is never handed over, as opening it from an
// archive would run whatever the archive holds; the preview shows it as
// text or hex instead, with the reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom::browse {

// The endings (".exe", in lower case) that make the system run a file.
struct RunRules {
    std::vector<std::string> endings;

    // Windows: every ending of PATHEXT (as the environment gives it, ";"
    // between them; its usual value when empty) and .lnk .url .scr .hta
    // .msi .msp .cpl .jar .ps1 .vbs .js .wsf .reg.
    static RunRules Windows(std::string_view pathext);
    // Linux: .desktop launchers and what xdg-open hands to an interpreter
    // or a loader of programs (scripts, Windows programs run by Wine,
    // Java archives, AppImages).
    static RunRules Linux();
    // Those of the system this program runs on (PATHEXT read on Windows).
    static RunRules OfThisSystem();
};

// Whether the system would run a file of this entry's name: its last
// component (after "/" or "\"), with Windows's trailing dots and spaces
// dropped, ends with one of the endings in any letter case.
bool WouldRun(std::string_view entryName, const RunRules& rules);

struct OpenDecision {
    bool open = false;
    // Why not (a whole sentence for the preview pane's line), when !open.
    std::string whyNot;
};

OpenDecision DecideOpen(std::string_view entryName, const RunRules& rules);

} // namespace kom::browse
