#include "cli/Arguments.h"
#include "cli/HelpLayout.h"
#include "cli/TerminalText.h"

#include "platform/Language.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kom::cli {
namespace {

// What a command line parses to; nullopt where it is a usage error.
struct Parsed {
    std::string command;
    // What is left, in order, once the options and their values are taken out: extract a.kom -o
    // dir *.txt leaves a.kom and *.txt. For help it holds the topic.
    std::vector<std::string> operands;
    // Set by --help or -h after a command, which also lifts that command's need for operands:
    // unpack alone is an error, unpack --help is not. A bare --help gives the command "help"
    // instead and leaves this false.
    bool help = false;
    // Zero means that no -j was given. It cannot be confused with a request, because the table
    // expects -j 0 to be refused, as it does 257.
    unsigned threads = 0;
    // The rows fill these by position, so a change in their order silently changes what the rows
    // expect. The tail false, 0, true, false, true, true reads as no help, no thread count, quiet,
    // no json, times and keep.
    bool quiet = false, json = false, times = false, keep = false, strict = false, verbose = false;
    // Empty means not given, which holds only because the parser must refuse an empty value for
    // -o; the same goes for storedName and --as.
    std::string output;
    bool ignoreCase = false;
    // Each --exclude adds one pattern, kept in the order given.
    std::vector<std::string> exclude;
    bool dropMissing = false, dryRun = false;
    std::string storedName;
};

TEST(ArgumentsTest, EachCommandTakesItsOwnOptionsAndOperands)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<Parsed> parsed;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{"--help"}, Parsed{"help"}},
        {{"--version"}, Parsed{"version"}},
        {{"help", "update"}, Parsed{"help", {"update"}}},
        {{"help", "nothing"}, std::nullopt},
        {{"help", "help"}, Parsed{"help", {"help"}}},               // the usage shows kom help [COMMAND]
        {{"help", "--help"}, Parsed{"help", {"help"}}},
        {{"nothing", "a.kom"}, std::nullopt},
        {{"-q", "unpack", "a.kom"}, std::nullopt},                 // the command comes first
        {{"unpack"}, std::nullopt},                                // needs an archive
        {{"unpack", "-j", "4", "a.kom", "b.kom"}, Parsed{"unpack", {"a.kom", "b.kom"}, false, 4}},
        {{"unpack", "-j4", "a.kom"}, Parsed{"unpack", {"a.kom"}, false, 4}},
        {{"unpack", "-j", "0", "a.kom"}, std::nullopt},
        {{"unpack", "-j", "257", "a.kom"}, std::nullopt},
        {{"unpack", "-j"}, std::nullopt},
        {{"unpack", "-t", "--keep", "-q", "a.kom"}, Parsed{"unpack", {"a.kom"}, false, 0, true, false, true, true}},
        {{"unpack", "-o", "dir", "a.kom"}, std::nullopt},          // -o is extract's and pack's
        {{"unpack", "--", "-a.kom"}, Parsed{"unpack", {"-a.kom"}}},
        {{"unpack", "--help"}, Parsed{"unpack", {}, true}},
        {{"extract", "a.kom", "-o", "dir", "*.txt"},
         [] { Parsed p{"extract", {"a.kom", "*.txt"}}; p.output = "dir"; return p; }()},
        {{"cat", "a.kom"}, std::nullopt},                          // needs an entry name
        {{"cat", "a.kom", "x", "y"}, Parsed{"cat", {"a.kom", "x", "y"}}},
        {{"pack", "--output", "x.kom", "F"}, [] { Parsed p{"pack", {"F"}}; p.output = "x.kom"; return p; }()},
        {{"pack", "-v", "F"}, std::nullopt},                       // -v is update's
        {{"update", "-v", "a.kom", "F"}, [] { Parsed p{"update", {"a.kom", "F"}}; p.verbose = true; return p; }()},
        {{"update", "a.kom", "F", "G"}, std::nullopt},
        {{"list", "--json", "a.kom"}, [] { Parsed p{"list", {"a.kom"}}; p.json = true; return p; }()},
        {{"list", "a.kom", "b.kom"}, Parsed{"list", {"a.kom", "b.kom"}}},   // an archive and a pattern
        {{"list", "-i", "a.kom", "*.LUA"}, [] { Parsed p{"list", {"a.kom", "*.LUA"}}; p.ignoreCase = true; return p; }()},
        {{"list", "-i"}, std::nullopt},
        {{"cat", "--ignore-case", "a.kom", "x"},
         [] { Parsed p{"cat", {"a.kom", "x"}}; p.ignoreCase = true; return p; }()},
        {{"pack", "--exclude", "*.bak", "F", "--exclude", "Thumbs.db"},
         [] { Parsed p{"pack", {"F"}}; p.exclude = {"*.bak", "Thumbs.db"}; return p; }()},
        {{"update", "--exclude", "-x", "a.kom"},                     // a pattern may start with "-"
         [] { Parsed p{"update", {"a.kom"}}; p.exclude = {"-x"}; return p; }()},
        {{"update", "a.kom", "--exclude"}, std::nullopt},
        {{"pack", "--exclude", "data/*.bak", "F"}, std::nullopt},    // names, not paths
        {{"pack", "--exclude", "", "F"}, std::nullopt},
        {{"unpack", "--exclude", "x", "a.kom"}, std::nullopt},       // --exclude is pack's and update's
        {{"pack", "-i", "F"}, std::nullopt},
        {{"list", "-j", "2", "a.kom"}, std::nullopt},              // list has no threads
        {{"verify", "--strict", "--json", "a.kom"},
         [] { Parsed p{"verify", {"a.kom"}}; p.strict = p.json = true; return p; }()},
        {{"update", "--delete", "-n", "a.kom"},
         [] { Parsed p{"update", {"a.kom"}}; p.dropMissing = p.dryRun = true; return p; }()},
        {{"update", "--dry-run", "a.kom"}, [] { Parsed p{"update", {"a.kom"}}; p.dryRun = true; return p; }()},
        {{"pack", "--delete", "F"}, std::nullopt},                 // --delete is update's
        {{"add", "a.kom"}, std::nullopt},                          // needs a file
        {{"add", "-j2", "a.kom", "x", "y"}, Parsed{"add", {"a.kom", "x", "y"}, false, 2}},
        {{"add", "a.kom", "--as", "n", "x"},
         [] { Parsed p{"add", {"a.kom", "x"}}; p.storedName = "n"; return p; }()},
        {{"add", "a.kom", "x", "--as"}, std::nullopt},
        // An empty value is a mistake, never "not given".
        {{"add", "a.kom", "--as", "", "x"}, std::nullopt},
        {{"pack", "-o", "", "F"}, std::nullopt},
        {{"pack", "--output", "", "F"}, std::nullopt},
        {{"extract", "-o", "", "a.kom", "x"}, std::nullopt},
        {{"extract", "a.kom", "x", "--output", ""}, std::nullopt},
        {{"unpack", "-j", "", "a.kom"}, std::nullopt},
        {{"delete", "a.kom"}, std::nullopt},                       // needs a name
        {{"delete", "-q", "a.kom", "*.bak", "x"}, Parsed{"delete", {"a.kom", "*.bak", "x"}, false, 0, true}},
        {{"delete", "-n", "a.kom", "x"}, std::nullopt},
        {{"rename", "a.kom", "x"}, std::nullopt},                  // needs the new name
        {{"rename", "a.kom", "x", "y", "z"}, std::nullopt},
        {{"rename", "a.kom", "--", "-x", "y"}, Parsed{"rename", {"a.kom", "-x", "y"}}},
        {{"diff", "--json", "a.kom", "b.kom"},
         [] { Parsed p{"diff", {"a.kom", "b.kom"}}; p.json = true; return p; }()},
        {{"diff", "a.kom", "b.kom", "c.kom"}, std::nullopt},
        // -v names every entry of a long list, not only the first few.
        {{"diff", "-v", "a.kom"}, [] { Parsed p{"diff", {"a.kom"}}; p.verbose = true; return p; }()},
        {{"unpack", "-v", "a.kom"}, [] { Parsed p{"unpack", {"a.kom"}}; p.verbose = true; return p; }()},
        {{"verify", "-qv", "a.kom"}, [] { Parsed p{"verify", {"a.kom"}}; p.quiet = p.verbose = true; return p; }()},
        {{"extract", "--verbose", "a.kom", "x"},
         [] { Parsed p{"extract", {"a.kom", "x"}}; p.verbose = true; return p; }()},
        {{"list", "-v", "a.kom"}, std::nullopt},                   // list names every entry anyway
        // Short options share one dash, as getopt has them.
        {{"update", "-nv", "a.kom"}, [] { Parsed p{"update", {"a.kom"}}; p.dryRun = p.verbose = true; return p; }()},
        {{"unpack", "-qk", "a.kom"}, Parsed{"unpack", {"a.kom"}, false, 0, true, false, false, true}},
        {{"unpack", "-qj4", "a.kom"}, Parsed{"unpack", {"a.kom"}, false, 4, true}},
        {{"unpack", "-qj", "4", "a.kom"}, Parsed{"unpack", {"a.kom"}, false, 4, true}},
        {{"extract", "-qo", "dir", "a.kom"}, [] { Parsed p{"extract", {"a.kom"}}; p.quiet = true; p.output = "dir"; return p; }()},
        {{"unpack", "-qx", "a.kom"}, std::nullopt},                // x is no option of unpack
        {{"unpack", "-qh"}, Parsed{"unpack", {}, true, 0, true}},
        {{"update", "--exclude", "-nv", "a.kom"},                  // a value is never taken apart
         [] { Parsed p{"update", {"a.kom"}}; p.exclude = {"-nv"}; return p; }()},
        {{"update", "-nv", "--", "-nv"},                           // nor an operand after --
         [] { Parsed p{"update", {"-nv"}}; p.dryRun = p.verbose = true; return p; }()},
    };
    for (const Case& c : cases) {
        const std::string line = testing::PrintToString(c.args);
        if (!c.parsed) {
            EXPECT_THROW(ParseArguments(c.args), UsageError) << line;
            continue;
        }
        Arguments a;
        ASSERT_NO_THROW(a = ParseArguments(c.args)) << line;
        const Parsed& e = *c.parsed;
        EXPECT_EQ(a.command, e.command) << line;
        EXPECT_EQ(a.operands, e.operands) << line;
        EXPECT_EQ(a.help, e.help) << line;
        EXPECT_EQ(a.threads, e.threads) << line;
        EXPECT_EQ(std::vector<bool>({a.quiet, a.json, a.times, a.keep, a.strict, a.verbose}),
                  std::vector<bool>({e.quiet, e.json, e.times, e.keep, e.strict, e.verbose}))
            << line;
        EXPECT_EQ(a.output, e.output) << line;
        EXPECT_EQ(a.ignoreCase, e.ignoreCase) << line;
        EXPECT_EQ(a.exclude, e.exclude) << line;
        EXPECT_EQ(std::vector<bool>({a.dropMissing, a.dryRun}), std::vector<bool>({e.dropMissing, e.dryRun})) << line;
        EXPECT_EQ(a.storedName, e.storedName) << line;
    }
}

TEST(ArgumentsTest, EveryCommandHasItsHelpAndAppearsInTheUsage)
{
    // A usage line may go on in the next lines: compare words, not lines.
    std::string usage;
    for (const char c : GeneralUsage())
        if (!std::isspace(static_cast<unsigned char>(c)) || (!usage.empty() && usage.back() != ' '))
            usage += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    for (const CommandSpec& command : CommandTable()) {
        // One line each: the name, then what it does; the options in its own help.
        EXPECT_NE(usage.find(std::string(command.name) + " " + command.summary), std::string::npos) << command.name;
        EXPECT_EQ(CommandHelp(command).rfind("usage: " + UsageLine(command).substr(0, 20), 0), 0u) << command.name;
        const std::string help = CommandHelp(command);
        EXPECT_NE(help.find("example"), std::string::npos) << command.name;
        for (const OptionSpec& option : command.options)
            EXPECT_NE(help.find(option.shortName ? option.shortName : option.longName), std::string::npos)
                << command.name;
        EXPECT_EQ(FindCommand(command.name), &command);
        EXPECT_EQ(FindHelpTopic(command.name), &command);
    }
    EXPECT_EQ(FindCommand("nothing"), nullptr);
    EXPECT_EQ(FindHelpTopic("help"), &HelpCommand());
    EXPECT_NE(usage.find(UsageLine(HelpCommand()).substr(4)), std::string::npos);
}

// kom --help fits a terminal of 24 lines, with room for the prompt after it,
// on every system and in every language: what only cmd needs is a topic of
// its own, which kom --help names.
TEST(ArgumentsTest, TheGeneralHelpFitsOneScreen)
{
    const char* given = std::getenv("LANGUAGE");
    const std::string languageBefore = given != nullptr ? given : "";
    for (const char* language : {"C", "zh_CN.UTF-8"}) {
        SpeakLanguage(language);
        const std::string usage = GeneralUsage();
        EXPECT_LE(std::count(usage.begin(), usage.end(), '\n'), 23) << language << "\n" << usage;
        for (const HelpTopic& topic : HelpTopics())
            EXPECT_NE(usage.find(std::string("kom help ") + topic.name), std::string::npos) << language;
#ifdef _WIN32
        EXPECT_FALSE(HelpTopics().empty());
        EXPECT_EQ(usage.find("PowerShell"), std::string::npos) << language << ": the paragraph on cmd is its topic's";
#else
        EXPECT_EQ(usage.find("cmd"), std::string::npos) << language << ": what only Windows needs, only on Windows";
#endif
    }
    SpeakLanguage(languageBefore.empty() ? "C" : languageBefore.c_str());
}

// Every help text fits a terminal of 80 columns, a wide (Chinese) character
// counting two, and leaves its last column free (a line that fills it
// wraps on some terminals): 79 at most, in English and in every language
// with a catalog.
TEST(ArgumentsTest, HelpLinesFitEightyColumns)
{
    const char* given = std::getenv("LANGUAGE");
    const std::string languageBefore = given != nullptr ? given : "";
    for (const char* language : {"C", "zh_CN.UTF-8"}) {
        SpeakLanguage(language);
        std::vector<std::pair<std::string, std::string>> texts = {{"kom --help", GeneralUsage()},
                                                                  {"kom help help", CommandHelp(HelpCommand())}};
        for (const CommandSpec& command : CommandTable())
            texts.emplace_back(std::string("kom help ") + command.name, CommandHelp(command));
        for (const HelpTopic& topic : HelpTopics())
            texts.emplace_back(std::string("kom help ") + topic.name, TopicHelp(topic));
        for (const auto& [what, text] : texts) {
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
                EXPECT_LE(DisplayColumns(line), 79u) << language << ", " << what << ": " << line;
        }
    }
    EXPECT_NE(GeneralUsage().find("\xE6"), std::string::npos) << "no Chinese help was looked at";
    // The tests after this one in the same process read the language they were started with.
    SpeakLanguage(languageBefore.empty() ? "C" : languageBefore.c_str());
}

// An unknown command is named, with the command it is nearest to.
TEST(ArgumentsTest, AnUnknownCommandIsNamedWithTheNearestOne)
{
    // The messages are compared whole, so the last two rows also prove that no suggestion is made
    // when nothing is near. The others cover a missing letter, two letters swapped and a wrong
    // capital.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"upack", "unknown command \"upack\"; did you mean unpack?"},
        {"lsit", "unknown command \"lsit\"; did you mean list?"},
        {"updte", "unknown command \"updte\"; did you mean update?"},
        {"Pack", "unknown command \"Pack\"; did you mean pack?"},
        {"compress", "unknown command \"compress\""},
        {"x", "unknown command \"x\""},
    };
    for (const auto& [word, message] : cases) {
        // Each word is tried both as the command and as the topic of help, and both must give the
        // same message.
        for (const std::vector<std::string>& args : {std::vector<std::string>{word, "a.kom"},
                                                     std::vector<std::string>{"help", word}}) {
            try {
                ParseArguments(args);
                // Reached only if the parse succeeds. It records the failure without leaving the
                // loop, so the remaining words are still tried.
                ADD_FAILURE() << word << " parsed";
            } catch (const UsageError& error) {
                EXPECT_EQ(error.what(), message);
            }
        }
    }
}

// Each mistake is said in one sentence that names the command, the option
// or the value; a count of operands takes the form of its number.
TEST(ArgumentsTest, AMistakeIsSaidWithWhatWasGiven)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no command given"},
        {{"help", "list", "pack"}, "help takes at most one command"},
        {{"-v", "list"}, "the command comes first, then its options: unknown command -v"},
        {{"list", "--bogus", "a.kom"}, "unknown option --bogus for list"},
        {{"unpack", "-j"}, "-j needs a value (N)"},
        {{"extract", "a.kom", "-o", ""}, "-o needs a value (DIR), not an empty one"},
        {{"unpack", "-j", "0", "a.kom"}, "-j needs a number of threads from 1 to 256, not \"0\""},
        {{"pack", "--exclude", "a/b", "d"}, "--exclude takes a pattern of file names, not of paths: \"a/b\""},
        {{"unpack"}, "unpack needs at least one archive"},
        {{"rename", "a.kom", "old"}, "rename needs an archive, the entry's name and its new name"},
        {{"update", "a.kom", "f", "g"}, "update takes at most 2 operands"},
        {{"rename", "a.kom", "old", "new", "more"}, "rename takes at most 3 operands"},
    };
    for (const auto& [args, message] : cases) {
        std::string said;
        try {
            ParseArguments(args);
        } catch (const UsageError& error) {
            said = error.what();
        }
        EXPECT_EQ(said, message) << (args.empty() ? std::string() : args.front());
    }
}

} // namespace
} // namespace kom::cli
