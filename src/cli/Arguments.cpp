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
                       "never overwrite an existing file; warn of each one kept whose bytes differ",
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
const OptionSpec kVerbose{"-v", "--verbose", nullptr, "print each entry as kept, replaced, added, dropped or no-file, then a summary",
                          [](Arguments& a, const std::string&) { a.verbose = true; }};
const OptionSpec kDropMissing{nullptr, "--delete", nullptr,
                              "drop the entries that have no file in the folder (each is named on stderr)",
                              [](Arguments& a, const std::string&) { a.dropMissing = true; }};
const OptionSpec kDryRun{"-n", "--dry-run", nullptr, "print what would change, as kom diff does, and change nothing",
                         [](Arguments& a, const std::string&) { a.dryRun = true; }};
const OptionSpec kStoredName{nullptr, "--as", "NAME", "store the one FILE given as the entry NAME",
                             [](Arguments& a, const std::string& v) { a.storedName = v; }};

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
         "Files of the folder that the archive does not hold stay; files it holds are overwritten, and one\n"
         "warning says how many of them had other bytes. Entries that cannot be written (damaged data, data cut\n"
         "off by the end of the file, a name the file system refuses, a folder in the way) are reported by\n"
         "name after every other entry is written (exit status 1). Where the folder takes names that differ\n"
         "only in letter case for one file (always on Windows), the last such entry is written and each\n"
         "earlier one is named in a warning.",
         {kThreads, kQuiet, kTimes, kKeep}, 1, kMany, "needs at least one archive",
         "kom unpack --times data.kom        # data.kom -> data/, file times as stored\n"
         "kom unpack --keep data.kom         # a second unpack keeps every file you edited, and names it",
         RunUnpack},
        {"extract", "ARCHIVE [NAME|PATTERN...]", "write chosen entries of an archive into a folder",
         "Writes the entries of ARCHIVE whose names match one of the NAMEs or PATTERNs (every entry when none is\n"
         "given) into the current folder, or into DIR. An operand that is exactly an entry's name chooses that\n"
         "entry and nothing else; any other operand is a pattern. Patterns match whole names: * any run of\n"
         "characters, ? one character, [abc] or [a-z] one of a set, [!abc] one not in it; \\ before a character\n"
         "(or the set [*]) makes it plain: 'a\\[1\\].txt' matches only a[1].txt. Quote them for the shell. On\n"
         "Windows letter case does not matter. A NAME or PATTERN that matches nothing is an error, reported\n"
         "after the other entries are written.",
         {kThreads, kQuiet, kTimes, kKeep, kOutputFolder}, 1, kMany, "needs an archive",
         "kom extract data.kom '*.lua' -o scripts\n"
         "kom extract data.kom config.xml   # into the current folder\n"
         "kom extract data.kom 'ui\\*.xml'   # the entry named ui*.xml, not every ui...xml",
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
         "failure leaves the previous archive as it was. Sub-folders, names Windows cannot hold and names equal but\n"
         "for letter case are warned of.\n"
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
         "new files are added after the entries. An entry with no file in FOLDER is kept as it lies, and one\n"
         "line says how many were kept so; --delete drops them instead, naming each on stderr. Of entries that\n"
         "are one file in FOLDER (the same name; or names equal but for letter case where FOLDER takes them\n"
         "for one file, as on Windows) the last in the table is that file's entry; the others count as having\n"
         "no file. When nothing changed the archive is not written at all; otherwise it is replaced in one step.\n"
         "Files are chosen as pack chooses them: --exclude and the folder's .komignore leave files out, as if\n"
         "they were not there. Warns as pack does.",
         {kThreads, kQuiet, kVerbose, kDropMissing, kDryRun, kExclude}, 1, 2, "needs an archive",
         "kom update data.kom                # after unpacking with file times and editing data/\n"
         "kom update -v data.kom mods/data   # the files of another folder, naming each entry\n"
         "mkdir work && kom cat data.kom config.xml > work/config.xml && $EDITOR work/config.xml\n"
         "kom update data.kom work           # only config.xml is written back; the other entries are kept\n"
         "kom update -n --delete data.kom    # what a full sync with data/ would change\n"
         "kom update --exclude '*.orig' data.kom",
         RunUpdate},
        {"add", "ARCHIVE FILE...", "put files into an archive, each as the entry of its name",
         "Each FILE becomes the entry named as the file is named in its folder (or NAME with --as, for one FILE): an\n"
         "entry of that name is replaced in its place (of entries sharing the name, the last, the one that\n"
         "unpack and cat take); other names are added at the end, in the order given. Every other entry is kept\n"
         "byte for byte. Names are checked as pack checks them; a name equal to an entry's but for letter case\n"
         "is refused (Windows takes the two for one file). A folder is refused: kom update puts a folder back.\n"
         "Nothing is written when every FILE equals its entry; otherwise the archive is replaced in one step.",
         {kThreads, kQuiet, kStoredName}, 2, kMany, "needs an archive and at least one file",
         "kom add data.kom textures/grass.dds config.xml\n"
         "kom add data.kom --as config.xml my-config.xml",
         RunAdd},
        {"delete", "ARCHIVE NAME|PATTERN...", "remove entries from an archive",
         "Removes every entry whose name is one of the NAMEs or matches one of the PATTERNs (as extract matches\n"
         "them; all the entries of a name shared by several), naming each on stderr. Every other entry is kept\n"
         "byte for byte. A NAME or PATTERN that matches nothing is an error, and nothing changes.",
         {kQuiet}, 2, kMany, "needs an archive and at least one name",
         "kom delete data.kom old.xml '*.bak'",
         RunDelete},
        {"rename", "ARCHIVE OLD NEW", "give an entry another name",
         "The entry OLD (of entries sharing the name, the last, the one that unpack and cat take) is named NEW\n"
         "and keeps its stored bytes, time and place. NEW is checked as pack checks a name, and refused when an\n"
         "entry already has it, also in another letter case (Windows takes the two for one file).",
         {kQuiet}, 3, 3, "needs an archive, the entry's name and its new name",
         "kom rename data.kom config.xml config.old.xml",
         RunRename},
        {"diff", "ARCHIVE [FOLDER|ARCHIVE2]", "show what update would change, or how two archives differ",
         "Compares ARCHIVE with FOLDER (default: the folder ARCHIVE unpacks into) as kom update would, and prints\n"
         "one line per entry that differs, in the order update would write them: \"M name\" (the file differs:\n"
         "update replaces it), \"A name\" (a file of no entry: update adds it), \"D name\" (an entry with no file).\n"
         "Given a second archive, compares the two by entry name and decoded content (equal stored bytes are\n"
         "equal without decoding): M, D for entries of ARCHIVE in its order, then A for the names only ARCHIVE2\n"
         "holds; of entries sharing a name, the last is compared. Exit status: 0 no difference, 1 differences,\n"
         "2 trouble (an archive or folder that cannot be read, damaged data, a usage error).",
         {kThreads, kQuiet, kJson}, 1, 2, "needs an archive",
         "kom diff data.kom                  # what kom update data.kom would write back\n"
         "kom diff old/data.kom new/data.kom # what a patch changed",
         RunDiff},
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
         "warning: exit status 0 unless --strict. An entry whose data runs past the end of a cut-off file is one\n"
         "error each. Findings go to standard error; --json prints one JSON object per archive on standard\n"
         "output instead, also for an archive that cannot be opened (\"ok\": false, and the error).",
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

const CommandSpec& HelpCommand()
{
    static const CommandSpec help{
        "help", "[COMMAND]", "show the usage of every command, or of one",
        "Prints the usage of every command, or the usage, options and an example of COMMAND (the same as\n"
        "kom COMMAND --help).",
        {}, 0, 1, "", "kom help pack", nullptr};
    return help;
}

const CommandSpec* FindHelpTopic(std::string_view name)
{
    return name == HelpCommand().name ? &HelpCommand() : FindCommand(name);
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
    text += "       " + UsageLine(HelpCommand()) + " | kom COMMAND --help\n       kom --help | --version\n\n";
    for (const CommandSpec& command : CommandTable()) {
        std::string name = command.name;
        name.resize(9, ' ');
        text += "  " + name + command.summary + "\n";
    }
    text += "\nOptions follow the command (-h is --help); -- ends them: every later argument is an operand,\n"
            "even one that begins with -.\n"
            "Errors and warnings go to stderr as \"kom: PATH: [ENTRY: ]reason\"; listings go to stdout.\n"
            "Exit status: 0 success, 1 an operation failed (or damage found), 2 usage error, 130 interrupted;\n"
            "diff: 0 no difference, 1 differences, 2 trouble.\n";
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
            // kom help --help: the help of help.
            const std::string& topic = args[1] == "-h" || args[1] == "--help" ? HelpCommand().name : args[1];
            if (!FindHelpTopic(topic))
                throw UsageError("unknown command " + topic);
            parsed.operands.push_back(topic);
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
            // An empty value is no value: never taken for "not given".
            if (value.empty())
                throw UsageError(arg + " needs a value (" + option->valueName + "), not an empty one");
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
