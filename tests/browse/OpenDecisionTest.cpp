/*
 * Checks by name alone which files the browser declines to open because the system would run them.
 * WouldRun is asked under Windows and Linux rules for the same names, and DecideOpen must agree
 * with it and give a reason exactly when it refuses. No file is created, as the decision rests on
 * the name and the rules.
 */
#include "browse/OpenDecision.h"

#include <gtest/gtest.h>

namespace kom::browse {
namespace {

TEST(OpenDecisionTest, WhatEachSystemWouldRunIsNotOpened)
{
    const RunRules windows = RunRules::Windows("");
    // An untidy list on purpose: spaces around an item, mixed case, one without its dot, and empty
    // items. " .Foo " has to match a.foo and "PY" has to match a.py.
    const RunRules windowsOwn = RunRules::Windows(".COM;.EXE; .Foo ;PY;;");
    const RunRules linux = RunRules::Linux();
    struct Case {
        const char* name;
        bool windows;   // run on Windows with its usual PATHEXT
        bool linux;
    };
    // The last extension of the last path part decides, in any letter case: "a.txt.exe" runs,
    // "a.exe.txt" and "a.exe/b.txt" do not. Trailing dots and spaces are skipped, so "x.bat . "
    // counts as x.bat, and a bare "exe" has no extension.
    const Case cases[] = {
        {"x.bat", true, true},         {"X.BAT", true, true},          {"x.bat.", true, true},
        {"x.bat . ", true, true},      {"x.cmd", true, true},          {"x.exe", true, true},
        {"x.vbs", true, false},        {"x.vbe", true, false},         {"x.js", true, false},
        {"x.json", false, false},      {"x.jse", true, false},         {"x.wsf", true, false},
        {"x.wsh", true, false},        {"x.msc", true, false},         {"x.lnk", true, true},
        {"x.url", true, false},        {"x.scr", true, true},          {"x.hta", true, false},
        {"x.msi", true, true},         {"x.msp", true, false},         {"x.cpl", true, false},
        {"x.jar", true, true},         {"x.ps1", true, false},         {"x.reg", true, false},
        {"run.desktop", false, true},  {"RUN.DESKTOP", false, true},   {"x.sh", false, true},
        {"x.py", false, true},         {"x.AppImage", false, true},    {"x.pl", false, true},
        {"readme.txt", false, false},  {"a.lua", false, false},        {"a.dds", false, false},
        {"exe", false, false},         {"a.exe.txt", false, false},    {"a.txt.exe", true, true},
        {"dir/a.exe", true, true},     {"a.exe/b.txt", false, false},  {"", false, false},
        {"a.html", false, false},      {"a.desktop.txt", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WouldRun(c.name, windows), c.windows) << "Windows: " << c.name;
        EXPECT_EQ(WouldRun(c.name, linux), c.linux) << "Linux: " << c.name;
        const OpenDecision decision = DecideOpen(c.name, linux);
        EXPECT_EQ(decision.open, !c.linux) << c.name;
        EXPECT_EQ(decision.whyNot.empty(), decision.open) << c.name;
    }
    // PATHEXT as the environment gives it, and what Windows runs besides.
    EXPECT_TRUE(WouldRun("a.foo", windowsOwn));
    EXPECT_TRUE(WouldRun("a.py", windowsOwn));
    // The given list replaces the usual one, so .bat drops out, while .lnk below runs without
    // being listed.
    EXPECT_FALSE(WouldRun("a.bat", windowsOwn));
    EXPECT_TRUE(WouldRun("a.lnk", windowsOwn));
    // The reason names the file, escaped as every name shown.
    EXPECT_NE(DecideOpen("a\x1b.desktop", linux).whyNot.find("\"a\\x1b.desktop\""), std::string::npos);
}

} // namespace
} // namespace kom::browse
