// The command line, taken apart: one table row per command, with its usage,
// its options and an example, from which both the parser and the help
// texts are made.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kom::cli {

// A mistake in the command line: exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    std::string command;              // a command's name, "help" or "version"
    std::vector<std::string> operands;
    bool help = false;                // COMMAND --help, or help COMMAND
    unsigned threads = 0;             // -j N; 0: one per core
    bool quiet = false;               // -q: no progress line, no warnings
    bool json = false;                // --json
    bool times = false;               // -t: files' times from the archive
    bool keep = false;                // -k: never overwrite a file
    bool overwrite = false;           // --overwrite: overwrite files without asking
    bool strict = false;              // --strict: warnings fail verify
    bool verbose = false;             // -v
    bool veryVerbose = false;         // -v -v
    bool changedOnly = false;         // diff --changed: M and A lines only
    bool ignoreCase = false;          // -i: patterns match letters in either case
    std::string output;               // -o: the output folder, or archive
    std::vector<std::string> exclude; // --exclude PATTERN, each one given
    bool dropMissing = false;         // update --delete: drop entries without a file
    bool dryRun = false;              // update -n: say what would change, change nothing
    std::string storedName;           // add --as NAME
};

// One option: adding one is a row in a command's option list (and, where it
// sets something new, a field of Arguments).
struct OptionSpec {
    const char* shortName;            // "-j", or nullptr
    const char* longName;             // "--threads", or nullptr
    const char* valueName;            // "N" when the option takes a value (the next argument), else nullptr
    const char* help;                 // marked for the catalog (N_), translated where shown
    void (*apply)(Arguments& arguments, const std::string& value);
};

// Which operands name files or folders on disk (and so may be given with
// wildcards on Windows): the first `single` name one each; with `rest`
// every later one names files too.
struct DiskOperands {
    std::size_t single = 0;
    bool rest = false;
};

// One line of an example, as typed in a POSIX shell and in cmd, and what it
// does. The comment is a sentence for the catalog, never shell syntax: the
// help prints it after "#" in sh and on a REM line before the command in
// cmd, so that every line of an example runs as printed.
struct ExampleLine {
    const char* sh;
    const char* cmd = nullptr;        // nullptr: as in sh; "": no such line in cmd
    const char* comment = nullptr;    // marked for the catalog (N_), or nullptr
};

struct CommandSpec {
    const char* name;
    const char* operandsUsage;        // "ARCHIVE..."
    const char* summary;              // one line, for kom --help
    const char* description;          // the help text's paragraph
    std::vector<OptionSpec> options;
    std::size_t minOperands;
    std::size_t maxOperands;          // kMany: no limit
    const char* operandsMissing;      // "{0} needs at least one archive", {0} the command's name
    std::vector<ExampleLine> examples;
    // summary, description and operandsMissing are marked for the catalog
    // (N_) and translated where they are shown. The description's {0} is a
    // pattern with a character made plain ('a\[1\].txt' in sh), its {1} a
    // quoted pattern ('*.txt' in sh), each in the form of the system's shell.
    int (*run)(const Arguments& arguments);  // nullptr: not in this build
    bool replacesArchive = false;     // writes an archive: its help says how writers take turns
    DiskOperands onDisk = {};         // never an entry's name or pattern
};

constexpr std::size_t kMany = static_cast<std::size_t>(-1);

// Every command, in the order the usage lists them.
const std::vector<CommandSpec>& CommandTable();
// nullptr when there is no such command.
const CommandSpec* FindCommand(std::string_view name);
// The help command, described as the others are (kom help help); main
// handles it, so it is not in CommandTable.
const CommandSpec& HelpCommand();
// What kom help NAME describes: a command or help itself; nullptr if neither.
const CommandSpec* FindHelpTopic(std::string_view name);

// A help text that belongs to no command: kom help NAME, listed where
// kom --help says where to read more.
struct HelpTopic {
    const char* name;
    const char* text;                 // marked for the catalog (N_)
    std::vector<ExampleLine> examples;
};
// Every such topic: on Windows how kom.exe takes wildcards in cmd; none
// elsewhere, where the shell expands them.
const std::vector<HelpTopic>& HelpTopics();
// nullptr when there is no such topic.
const HelpTopic* FindTopic(std::string_view name);

// Throws UsageError.
Arguments ParseArguments(const std::vector<std::string>& args);

// "kom NAME [OPTIONS] OPERANDS".
std::string UsageLine(const CommandSpec& command);
// "usage: ", translated: what comes before a usage line.
std::string UsageLead();
// The usage of every command, and the exit statuses: kom --help.
std::string GeneralUsage();
// One command's usage, description, options and examples: kom help COMMAND.
std::string CommandHelp(const CommandSpec& command);
// A topic's text and examples: kom help NAME.
std::string TopicHelp(const HelpTopic& topic);
// The examples as the help prints them: a heading, then each line indented
// by two spaces, in the form of this system's shell.
std::string ExampleLines(const std::vector<ExampleLine>& lines);

} // namespace kom::cli
