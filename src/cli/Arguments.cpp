#include "cli/Arguments.h"

#include "cli/Commands.h"

#include <charconv>

namespace kom::cli {

namespace {

unsigned ParseThreads(const std::string& text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 256)
        throw UsageError("-j needs a number of threads from 1 to 256, not \"" + text + "\"");
    return value;
}

// The options, one row each; a command lists those it takes.
const OptionSpec kThreads{"-j", nullptr, "N", "use N threads (default: one per core); the output does not depend on it",
                          [](Arguments& a, const std::string& v) { a.threads = ParseThreads(v); }};
const OptionSpec kQuiet{"-q", "--quiet", nullptr, "show no progress line and no warnings",
                        [](Arguments& a, const std::string&) { a.quiet = true; }};
const OptionSpec kTimes{"-t", "--times", nullptr,
                        "give each file the last-write time stored in the archive (FileTime, local time)",
                        [](Arguments& a, const std::string&) { a.times = true; }};
const OptionSpec kKeep{"-k", "--keep", nullptr,
                       "never overwrite an existing file: keep it, say so in a warning, and go on",
                       [](Arguments& a, const std::string&) { a.keep = true; }};
const OptionSpec kOutputFolder{"-o", "--output", "DIR", "write into the folder DIR (default: the current folder)",
                               [](Arguments& a, const std::string& v) { a.output = v; }};
const OptionSpec kOutputArchive{"-o", "--output", "ARCHIVE",
                                "write the archive ARCHIVE instead of F.Kom beside the folder (one folder only)",
                                [](Arguments& a, const std::string& v) { a.output = v; }};
const OptionSpec kJson{nullptr, "--json", nullptr, "print the result as JSON on stdout, for scripts",
                       [](Arguments& a, const std::string&) { a.json = true; }};
const OptionSpec kStrict{nullptr, "--strict", nullptr, "exit 1 on warnings too",
                         [](Arguments& a, const std::string&) { a.strict = true; }};
const OptionSpec kIgnoreCase{"-i", "--ignore-case", nullptr,
                             "patterns match letters of any script in either case (as they always do on Windows)",
                             [](Arguments& a, const std::string&) { a.ignoreCase = true; }};
const OptionSpec kExclude{nullptr, "--exclude", "PATTERN",
                          "leave out the files whose names match PATTERN (may be given again), beside those of the "
                          "folder's .komignore",
                          [](Arguments& a, const std::string& v) {
                              // Names of files directly inside the folder never hold a separator.
                              if (v.empty() || v.find('/') != std::string::npos)
                                  throw UsageError("--exclude takes a pattern of file names, not of paths: \"" + v +
                                                   "\"");
                              a.exclude.push_back(v);
                          }};
const OptionSpec kVerbose{"-v", "--verbose", nullptr, "name each entry added, replaced or removed",
                          [](Arguments& a, const std::string&) { a.verbose = true; }};

std::string OptionForm(const OptionSpec& option)
{
    std::string form;
    for (const char* name : {option.shortName, option.longName}) {
        if (!name)
            continue;
        if (!form.empty())
            form += '|';
        form += name;
        if (option.valueName)
            form += std::string(" ") + option.valueName;
    }
    return form;
}

const OptionSpec* FindOption(const CommandSpec& command, const std::string& arg, std::string& attached)
{
    for (const OptionSpec& option : command.options) {
        if ((option.shortName && arg == option.shortName) || (option.longName && arg == option.longName))
            return &option;
        // A value may follow a short option at once: -j4.
        if (option.valueName && option.shortName && arg.size() > 2 && arg.rfind(option.shortName, 0) == 0) {
            attached = arg.substr(2);
            return &option;
        }
    }
    return nullptr;
}

} // namespace

const std::vector<CommandSpec>& CommandTable()
{
    static const std::vector<CommandSpec> table = {
        {"unpack", "ARCHIVE...", "unpack each X.kom into the folder X beside it",
         "Writes every entry of each archive X.kom (any case of .kom) into the folder X beside it, creating\n"
         "it when missing. Each file is written under a temporary name and renamed into place when complete.\n"
         "Files of the folder that the archive does not hold stay. Entries whose data is damaged are reported\n"
         "by name after every intact entry is written (exit status 1).",
         {kThreads, kQuiet, kTimes, kKeep}, 1, kMany, "needs at least one archive",
         "kom unpack --times data.kom        # data.kom -> data/, file times as stored\n"
         "kom unpack --keep data.kom         # a second unpack keeps every file you edited",
         RunUnpack},
        {"extract", "ARCHIVE [NAME|PATTERN...]", "write chosen entries of an archive into a folder",
         "Writes the entries of ARCHIVE whose names match one of the NAMEs or PATTERNs (every entry when none is\n"
         "given) into the current folder, or into DIR. Patterns match whole names: * any run of characters,\n"
         "? one character, [abc] or [a-z] one of a set, [!abc] one not in it; quote them for the shell. On\n"
         "Windows letter case does not matter. A NAME or PATTERN that matches nothing is an error, reported\n"
         "after the other entries are written.",
         {kThreads, kQuiet, kTimes, kKeep, kOutputFolder}, 1, kMany, "needs an archive",
         "kom extract data.kom '*.lua' -o scripts\n"
         "kom extract data.kom config.xml   # into the current folder",
         RunExtract},
        {"cat", "ARCHIVE NAME|PATTERN...", "write entries' bytes to standard output",
         "Writes the bytes of every entry of ARCHIVE that a NAME or PATTERN chooses to standard output, unchanged,\n"
         "in table order, each entry once. An operand that is exactly an entry's name chooses that entry (even\n"
         "when it holds * ? or [); any other is a pattern, as for extract. Every operand is looked up first: one\n"
         "that chooses no entry is an error and nothing is written. Of entries that share a name, the last is\n"
         "written (the file unpack leaves).",
         {kIgnoreCase}, 2, kMany, "needs an archive and at least one entry name or pattern",
         "kom cat data.kom config.xml | less\n"
         "kom cat -i data.kom 'QUEST_*.XML' > quests.xml   # every quest file, in table order",
         RunCat},
        {"pack", "FOLDER...", "pack each folder F into the archive F.Kom beside it",
         "Stores every regular file directly inside each folder F, compressed, in the archive F.Kom beside it\n"
         "(or ARCHIVE); an archive beside it named F.kom in another letter case is replaced under its own name.\n"
         "The archive is written under a temporary name and renamed over the old one when complete, so a\n"
         "failure leaves the previous archive as it was. Sub-folders and names Windows cannot hold are warned of.\n"
         "Files whose names match an --exclude PATTERN or a line of the folder's .komignore file (one pattern a\n"
         "line, # comments, blank lines ignored; never packed itself) are left out; so are kom's own temporary\n"
         "files (.NAME.xxxxxxxxxx.tmp) and the archive itself, each with a warning. With neither, every file is\n"
         "packed, and names that look like editor or system leftovers (*~, .*.swp, Thumbs.db, desktop.ini,\n"
         ".DS_Store) are warned of once. An -o ARCHIVE that is a file of the folder, not an archive, is refused.",
         {kThreads, kQuiet, kOutputArchive, kExclude}, 1, kMany, "needs at least one folder",
         "kom pack data                     # data/ -> data.Kom\n"
         "kom pack -o game/data.kom data    # data/ -> game/data.kom\n"
         "kom pack --exclude '*.bak' --exclude Thumbs.db data",
         RunPack},
        {"update", "ARCHIVE [FOLDER]", "write back into an archive the files changed in its folder",
         "Brings ARCHIVE in line with FOLDER (default: the folder ARCHIVE unpacks into): an entry whose file has\n"
         "the same bytes keeps its stored bytes, time and place; a changed file is compressed again in its place;\n"
         "entries without a file are dropped and new files added. When nothing changed the archive is not\n"
         "written at all; otherwise it is replaced in one step. Files are chosen as pack chooses them: --exclude\n"
         "and the folder's .komignore leave files out, as if they were not there.",
         {kThreads, kQuiet, kVerbose, kExclude}, 1, 2, "needs an archive",
         "kom update data.kom                # after unpacking with file times and editing data/\n"
         "kom update -v data.kom mods/data   # the files of another folder, naming each entry\n"
         "kom update --exclude '*.orig' data.kom",
         RunUpdate},
        {"list", "ARCHIVE [PATTERN...]", "show the entries of an archive",
         "Prints a header row, then one line per entry (size, compressed size, compressed size as a share of\n"
         "the size, CheckSum, FileTime as local time, name), then a total line. With PATTERNs (or exact names,\n"
         "as for cat), only the entries they choose are listed, in table order, and the total line says of how\n"
         "many entries; a PATTERN that chooses no entry is an error, reported after the listing.",
         {kJson, kIgnoreCase}, 1, kMany, "needs one archive",
         "kom list data.kom\n"
         "kom list -i data.kom '*.LUA'      # only the scripts, any letter case",
         RunList},
        {"verify", "ARCHIVE...", "check every entry of each archive, writing nothing",
         "Decodes every entry and checks its size and CheckSum. Damage (data that does not decode, a size other\n"
         "than Size, a CheckSum that does not follow from the entry before it) is an error: exit status 1. What\n"
         "a strict reader would refuse but kom reads (another signature, an Algorithm other than 0, a FileTime\n"
         "or CheckSum not in lowercase hexadecimal, extra bytes or a second stream after an entry's stream) is a\n"
         "warning: exit status 0 unless --strict. Findings go to standard error; --json prints one JSON object\n"
         "per archive on standard output instead.",
         {kThreads, kQuiet, kJson, kStrict}, 1, kMany, "needs at least one archive",
         "kom verify --strict data.kom",
         RunVerify},
    };
    return table;
}

const CommandSpec* FindCommand(std::string_view name)
{
    for (const CommandSpec& command : CommandTable())
        if (name == command.name)
            return &command;
    return nullptr;
}

std::string UsageLine(const CommandSpec& command)
{
    std::string line = std::string("kom ") + command.name;
    for (const OptionSpec& option : command.options)
        line += " [" + OptionForm(option) + "]";
    return line + " " + command.operandsUsage;
}

std::string GeneralUsage()
{
    std::string text = "usage: ";
    for (const CommandSpec& command : CommandTable())
        text += (text.size() > 7 ? "       " : "") + UsageLine(command) + "\n";
    text += "       kom help [COMMAND] | kom COMMAND --help\n       kom --help | --version\n\n";
    for (const CommandSpec& command : CommandTable()) {
        std::string name = command.name;
        name.resize(9, ' ');
        text += "  " + name + command.summary + "\n";
    }
    text += "\nErrors and warnings go to stderr as \"kom: PATH: [ENTRY: ]reason\"; listings go to stdout.\n"
            "Exit status: 0 success, 1 an operation failed (or damage found), 2 usage error, 130 interrupted.\n";
    return text;
}

std::string CommandHelp(const CommandSpec& command)
{
    std::string text = "usage: " + UsageLine(command) + "\n\n" + command.description + "\n";
    if (!command.options.empty()) {
        text += "\noptions:\n";
        for (const OptionSpec& option : command.options) {
            std::string form = OptionForm(option);
            form.resize(std::max<std::size_t>(form.size() + 2, 24), ' ');
            text += "  " + form + option.help + "\n";
        }
    }
    std::string example = command.example;
    for (std::size_t at = 0; (at = example.find('\n', at)) != std::string::npos; at += 3)
        example.replace(at, 1, "\n  ");
    return text + "\nexample:\n  " + example + "\n";
}

Arguments ParseArguments(const std::vector<std::string>& args)
{
    Arguments parsed;
    if (args.empty())
        throw UsageError("no command given");
    const std::string& first = args.front();
    if (first == "-h" || first == "--help") {
        parsed.command = "help";
        return parsed;
    }
    if (first == "--version") {
        parsed.command = "version";
        return parsed;
    }
    if (first == "help") {
        parsed.command = "help";
        if (args.size() > 2)
            throw UsageError("help takes at most one command");
        if (args.size() == 2) {
            if (!FindCommand(args[1]))
                throw UsageError("unknown command " + args[1]);
            parsed.operands.push_back(args[1]);
        }
        return parsed;
    }
    if (first.size() > 1 && first[0] == '-')
        throw UsageError("the command comes first, then its options: unknown command " + first);
    const CommandSpec* command = FindCommand(first);
    if (!command)
        throw UsageError("unknown command " + first);
    parsed.command = command->name;

    bool onlyOperands = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
            return parsed;
        }
        std::string value;
        const OptionSpec* option = FindOption(*command, arg, value);
        if (!option)
            throw UsageError("unknown option " + arg + " for " + command->name);
        if (option->valueName && value.empty()) {
            if (++i == args.size())
                throw UsageError(arg + " needs a value (" + option->valueName + ")");
            value = args[i];
        }
        option->apply(parsed, value);
    }
    if (parsed.operands.size() < command->minOperands)
        throw UsageError(std::string(command->name) + " " + command->operandsMissing);
    if (parsed.operands.size() > command->maxOperands)
        throw UsageError(std::string(command->name) + " takes at most " + std::to_string(command->maxOperands) +
                         (command->maxOperands == 1 ? " operand" : " operands"));
    return parsed;
}

} // namespace kom::cli
