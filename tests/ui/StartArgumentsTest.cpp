/*
 * Checks how komdrop reads its command line and what its help and version texts hold. A table of
 * argument lists goes through ParseStartArguments, and each resulting action and path list is
 * compared with its row. Under _WIN32 the expectations differ: two more options are recognised,
 * and the help opens with another usage line.
 */
#include "ui/StartArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kom::ui {
namespace {

namespace fs = std::filesystem;

TEST(StartArgumentsTest, AnOptionCountsOnlyFirstAndDoubleDashEndsThem)
{
    struct Case {
        std::vector<fs::path> arguments;
        StartAction action;
        std::vector<fs::path> paths;
    };
    // Only the first "--" is dropped, so {"--", "--"} leaves one path named "--". An unknown
    // option such as "-x.kom" is a path too, not an error.
    const std::vector<Case> cases = {
        {{}, StartAction::Open, {}},
        {{"data.kom"}, StartAction::Open, {"data.kom"}},
        {{"--help"}, StartAction::Help, {}},
        {{"-h"}, StartAction::Help, {}},
        {{"--version"}, StartAction::Version, {}},
        {{"--help", "data.kom"}, StartAction::Help, {}},
        {{"data.kom", "--help"}, StartAction::Open, {"data.kom", "--help"}},   // two items: the one-item message
        {{"--", "--help"}, StartAction::Open, {"--help"}},
        {{"--", "a", "b"}, StartAction::Open, {"a", "b"}},
        {{"-x.kom"}, StartAction::Open, {"-x.kom"}},
        {{"--", "--"}, StartAction::Open, {"--"}},
#ifdef _WIN32
        {{"--register"}, StartAction::Register, {}},
        {{"--unregister"}, StartAction::Unregister, {}},
        {{"--", "--register"}, StartAction::Open, {"--register"}},
#else
        // Explorer's registration is Windows's; here they are paths.
        {{"--register"}, StartAction::Open, {"--register"}},
#endif
    };
    for (const Case& c : cases) {
        const StartRequest request = ParseStartArguments(c.arguments);
        // Printed with each failure to tell which row broke, since the loop carries on after a
        // mismatch.
        const std::string line = testing::PrintToString(c.arguments);
        EXPECT_EQ(request.action, c.action) << line;
        EXPECT_EQ(request.paths, c.paths) << line;
    }
}

TEST(StartArgumentsTest, HelpShowsTheUsageAndVersionTheProjectsVersion)
{
    const std::string help = StartHelpText();
#ifdef _WIN32
    // komdrop.exe's own: its registration in Explorer, and no word of a
    // graphical session, which Windows always has.
    EXPECT_EQ(help.rfind("usage: komdrop.exe [PATH...]\n", 0), 0u) << help;
    for (const char* part : {"--register", "--unregister", "解包到此处", "打包为 .Kom"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    EXPECT_EQ(help.find("graphical session"), std::string::npos) << help;
#else
    // Searching backwards from position 0 can match only at the very start, so the usage line must
    // come first.
    EXPECT_EQ(help.rfind("usage: komdrop [PATH...]\n", 0), 0u) << help;
    EXPECT_EQ(help.find("--register"), std::string::npos) << help;
#endif
    for (const char* part : {"--help", "--version", "Exit status"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    // KOM_VERSION is joined to its neighbours at compile time, so it must be a string literal.
    EXPECT_EQ(VersionText(), "komdrop " KOM_VERSION "\n");
}

} // namespace
} // namespace kom::ui
