#include "cli/Arguments.h"

#include "cli/Commands.h"

#include <algorithm>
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
const OptionSpec kVerbose{"-v", "--verbose", nullptr,
                          "print each entry as kept, replaced, added or dropped, then a summary; -v -v also names "
                          "each entry kept without a file (no-file, or excluded where a pattern left its file out)",
                          [](Arguments& a, const std::string&) {
                              a.veryVerbose = a.verbose;
                              a.verbose = true;
                          }};
const OptionSpec kChanged{nullptr, "--changed", nullptr, "show only M and A lines: the files that update would write",
                          [](Arguments& a, const std::string&) { a.changedOnly = true; }};
const OptionSpec kDropMissing{nullptr, "--delete", nullptr,
                              "drop the entries that have no file in the folder (each is named on stderr)",
                              [](Arguments& a, const std::string&) { a.dropMissing = true; }};
const OptionSpec kDryRun{"-n", "--dry-run", nullptr,
                         "print what update would do (M and A lines, D with --delete) and change nothing; the "
                         "exit status is update's: kom diff's status tells whether anything differs",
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

// Short options may share one dash, as getopt allows: -nv is -n -v, and
// -qj4 is -q -j4 (an option that takes a value takes the rest of the word).
// Nothing after "--" is touched.
std::vector<std::string> SeparateShortOptions(const CommandSpec& command, const std::vector<std::string>& args)
{
    std::vector<std::string> separated;
    bool onlyOperands = false;
    bool isValue = false;   // the option before takes this argument as its value
    for (const std::string& arg : args) {
        std::string attached;
        const OptionSpec* whole = isValue ? nullptr : FindOption(command, arg, attached);
        if (isValue || onlyOperands || whole || arg.size() < 3 || arg[0] != '-' || arg[1] == '-') {
            onlyOperands = onlyOperands || (!isValue && arg == "--");
            isValue = !isValue && whole && whole->valueName && attached.empty();
            separated.push_back(arg);
            continue;
        }
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const std::string letter = std::string("-") + arg[at];
            const OptionSpec* option = FindOption(command, letter, attached);
            if (option && option->valueName) {
                separated.push_back(letter + arg.substr(at + 1));
                isValue = at + 1 == arg.size();
                break;
            }
            separated.push_back(letter);
        }
    }
    return separated;
}

// How many single-character edits (insert, delete, replace, swap two
// neighbours) turn one word into the other.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "unknown command "upack"; did you mean unpack?" when one command is near
// the word (two edits at most, fewer than the word's letters).
UsageError UnknownCommand(const std::string& word)
{
    const CommandSpec* nearest = nullptr;
    std::size_t best = 3;
    for (const CommandSpec* command = &CommandTable().front(); command <= &CommandTable().back(); ++command) {
        const std::size_t distance = EditDistance(word, command->name);
        if (distance < best && distance < word.size())
            best = distance, nearest = command;
    }
    if (nearest)
        return UsageError("unknown command \"" + word + "\"; did you mean " + nearest->name + "?");
    return UsageError("unknown command \"" + word + "\"");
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
         "kom unpack --keep data.kom         # a second unpack keeps your edits",
         RunUnpack},
        {"extract", "ARCHIVE [NAME|PATTERN...]", "write chosen entries of an archive into a folder",
         "Writes the entries of ARCHIVE whose names match one of the NAMEs or PATTERNs (every entry when none is\n"
         "given) into the current folder, or into DIR. An operand that is exactly an entry's name chooses that\n"
         "entry and nothing else; any other operand is a pattern. Patterns match whole names: * any run of\n"
         "characters, ? one character, [abc] or [a-z] one of a set, [!abc] one not in it; \\ before a character\n"
         "(or the set [*]) makes it plain: 'a\\[1\\].txt' matches only a[1].txt. Quote them for the shell. On\n"
         "Windows, or with -i, letter case does not matter. A NAME or PATTERN that matches nothing is an error, reported\n"
         "after the other entries are written.",
         {kThreads, kQuiet, kTimes, kKeep, kOutputFolder, kIgnoreCase}, 1, kMany, "needs an archive",
         "kom extract data.kom '*.lua' -o scripts\n"
         "kom extract data.kom config.xml   # into the current folder\n"
         "kom extract data.kom 'ui\\*.xml'   # the entry ui*.xml, not every ui...xml",
         RunExtract},
        {"cat", "ARCHIVE NAME|PATTERN...", "write entries' bytes to standard output",
         "Writes the bytes of every entry of ARCHIVE that a NAME or PATTERN chooses to standard output, unchanged,\n"
         "in table order, each entry once. An operand that is exactly an entry's name chooses that entry (even\n"
         "when it holds * ? or [); any other is a pattern, as for extract. Every operand is looked up first: one\n"
         "that chooses no entry is an error and nothing is written. Of entries that share a name, the last is\n"
         "written (the file unpack leaves).",
         {kIgnoreCase}, 2, kMany, "needs an archive and at least one entry name or pattern",
         "kom cat data.kom config.xml | less\n"
         "kom cat -i data.kom 'QUEST_*.XML' > quests.xml  # every quest, in table order",
         RunCat},
        {"pack", "FOLDER...", "pack each folder F into the archive F.Kom beside it",
         "Stores every regular file directly inside each folder F, compressed, in the archive F.Kom beside it\n"
         "(or ARCHIVE); an archive beside it named F.kom in another letter case is replaced under its own name.\n"
         "The archive is written under a temporary name and renamed over the old one when complete, so a\n"
         "failure leaves the previous archive as it was. Sub-folders, names Windows cannot hold and names equal but\n"
         "for letter case are warned of.\n\n"
         "Each file is one zlib stream at zlib's default level. A file of 8 MiB or more is compressed in pieces of\n"
         "1 MiB on all threads (each primed with the 32 KiB before it) joined into one stream that any inflate\n"
         "reads, within about 0.5 % of the size of one stream made in one go; a smaller file is compressed in one\n"
         "go, as it always was. The bytes never depend on -j.\n\n"
         "Files whose names match an --exclude PATTERN or a line of the folder's .komignore file (one pattern a\n"
         "line, # comments, blank lines ignored; never packed itself) are left out; so are kom's own temporary\n"
         "files (.NAME.xxxxxxxxxx.tmp) and the archive itself, each with a warning. With neither, every file is\n"
         "packed, and names that look like editor or system leftovers (*~, .*.swp, Thumbs.db, desktop.ini,\n"
         ".DS_Store) are warned of once. An -o ARCHIVE that is a file of the folder, not an archive, is refused.\n"
         "The archive holds exactly the folder's files: when the archive replaced had entries with no file in\n"
         "the folder, one line says how many are gone (kom update keeps such entries).",
         {kThreads, kQuiet, kOutputArchive, kExclude}, 1, kMany, "needs at least one folder",
         "kom pack data                     # data/ -> data.Kom\n"
         "kom pack -o game/data.kom data    # data/ -> game/data.kom\n"
         "kom pack --exclude '*.bak' --exclude Thumbs.db data",
         RunPack, true},
        {"update", "ARCHIVE [FOLDER]", "write back into an archive the files changed in its folder",
         "Brings ARCHIVE in line with FOLDER (default: the folder ARCHIVE unpacks into): an entry whose file has\n"
         "the same bytes keeps its stored bytes (its stream as it lies, however it was compressed), time and place;\n"
         "a changed file is compressed again in its place, as pack compresses it;\n"
         "new files are added after the entries. An entry with no file in FOLDER is kept as it lies, and one\n"
         "line says how many were kept so; --delete drops them instead, naming each on stderr. Of entries that\n"
         "are one file in FOLDER (the same name; or names equal but for letter case where FOLDER takes them\n"
         "for one file, as on Windows) the last in the table is that file's entry; the others count as having\n"
         "no file. When nothing changed the archive is not written at all; otherwise it is replaced in one step.\n"
         "Files are chosen as pack chooses them: --exclude and the folder's .komignore leave files out, as if\n"
         "they were not there. Warns as pack does.",
         {kThreads, kQuiet, kVerbose, kDropMissing, kDryRun, kExclude}, 1, 2, "needs an archive",
         "kom update data.kom                # after editing the files in data/\n"
         "kom update -v data.kom mods/data   # another folder, naming each change\n"
         "mkdir work && kom cat data.kom config.xml > work/config.xml\n"
         "$EDITOR work/config.xml\n"
         "kom update data.kom work           # writes back config.xml, keeps the others\n"
         "kom update -n --delete data.kom    # what a full sync with data/ would change\n"
         "kom update --exclude '*.orig' data.kom",
         RunUpdate, true},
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
         RunAdd, true},
        {"delete", "ARCHIVE NAME|PATTERN...", "remove entries from an archive",
         "Removes every entry whose name is one of the NAMEs or matches one of the PATTERNs (as extract chooses\n"
         "them: an operand that is exactly an entry's name chooses the entries of that name and nothing else),\n"
         "naming each on stderr. Every other entry is kept\n"
         "byte for byte. A NAME or PATTERN that matches nothing is an error, and nothing changes.",
         {kQuiet, kIgnoreCase}, 2, kMany, "needs an archive and at least one name",
         "kom delete data.kom old.xml '*.bak'",
         RunDelete, true},
        {"rename", "ARCHIVE OLD NEW", "give an entry another name",
         "The entry OLD (of entries sharing the name, the last, the one that unpack and cat take) is named NEW\n"
         "and keeps its stored bytes, time and place. NEW is checked as pack checks a name, and refused when an\n"
         "entry already has it, also in another letter case (Windows takes the two for one file).",
         {kQuiet}, 3, 3, "needs an archive, the entry's name and its new name",
         "kom rename data.kom config.xml config.old.xml",
         RunRename, true},
        {"diff", "ARCHIVE [FOLDER|ARCHIVE2]", "show what update would change, or how two archives differ",
         "Compares ARCHIVE with FOLDER (default: the folder ARCHIVE unpacks into) as kom update would, and prints\n"
         "one line per entry that differs, in the order update would write them: \"M name\" (the file differs:\n"
         "update replaces it), \"A name\" (a file of no entry: update adds it), \"D name\" (an entry with no file).\n"
         "Given a second archive, compares the two by entry name and decoded content (equal stored bytes are\n"
         "equal without decoding): M, D for entries of ARCHIVE in its order, then A for the names only ARCHIVE2\n"
         "holds; of entries sharing a name, the last is compared. A last line counts each kind: \"1 modified,\n"
         "0 added, 2 with no file\" (\"2 deleted\" for two archives). --changed leaves out the D lines (not\n"
         "the count): what update would write. Exit status: 0 no difference, 1 differences,\n"
         "2 trouble (an archive or folder that cannot be read, damaged data, a usage error).",
         {kThreads, kQuiet, kJson, kChanged}, 1, 2, "needs an archive",
         "kom diff data.kom                  # what update data.kom would write back\n"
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

namespace {

// Help texts fit a terminal of 80 columns.
constexpr std::size_t kHelpWidth = 79;

// The words of text (split at spaces, but a [bracketed group] stays one
// word where brackets says so), laid out in lines of at most kHelpWidth columns: the first line
// begins with first, the others with indent spaces. A word longer than a
// line stands alone.
std::string Wrapped(const std::string& first, std::size_t indent, const std::string& text, bool brackets = false)
{
    std::vector<std::string> words;
    int depth = 0;
    for (const char c : text) {
        if ((c == ' ' || c == '\n') && depth == 0) {
            words.emplace_back();
            continue;
        }
        if (words.empty())
            words.emplace_back();
        if (brackets)
            depth += c == '[' ? 1 : c == ']' && depth > 0 ? -1 : 0;
        words.back() += c;
    }
    std::string out = first, line = first;
    bool lineHasWord = false;
    for (const std::string& word : words) {
        if (word.empty())
            continue;
        if (lineHasWord && line.size() + 1 + word.size() > kHelpWidth) {
            line.assign(indent, ' ');
            out += '\n';
            out += line;
            lineHasWord = false;
        }
        if (lineHasWord) {
            out += ' ';
            line += ' ';
        }
        out += word;
        line += word;
        lineHasWord = true;
    }
    return out + "\n";
}

// Paragraphs (separated by an empty line) laid out anew, each line within
// kHelpWidth; a paragraph's own line breaks are spaces.
std::string Paragraphs(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find("\n\n", at);
        if (end == std::string::npos)
            end = text.size();
        if (!out.empty())
            out += '\n';
        out += Wrapped("", 0, text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// A usage line, its continuation lines under the first operand or option.
std::string UsageLines(const std::string& first, const CommandSpec& command)
{
    return Wrapped(first, first.size() + 5 + std::string(command.name).size(), UsageLine(command), true);
}

} // namespace

std::string GeneralUsage()
{
    std::string text;
    for (const CommandSpec& command : CommandTable())
        text += UsageLines(text.empty() ? "usage: " : "       ", command);
    text += "       " + UsageLine(HelpCommand()) + " | kom COMMAND --help\n       kom --help | --version\n\n";
    for (const CommandSpec& command : CommandTable()) {
        std::string name = command.name;
        name.resize(9, ' ');
        text += Wrapped("  " + name, 11, command.summary);
    }
    text += '\n';
    text += Paragraphs("Options follow the command (-h is --help); short ones combine (-nv is -n -v); -- ends "
                              "them: every later argument is an operand, even one that begins with -.\n\n"
                              "Errors and warnings go to stderr as \"kom: PATH: [ENTRY: ]reason\"; listings go to "
                              "stdout.\n\n"
                              "Exit status: 0 success, 1 an operation failed (or damage found), 2 usage error, 130 "
                              "interrupted; diff: 0 no difference, 1 differences, 2 trouble.");
    return text;
}

namespace {

// What every command that replaces an archive promises.
constexpr const char* kReplacingNote =
    "An archive you may not write (no write permission for you; for root, no write bit at all; on Windows,\n"
    "the read-only attribute) is never replaced: \"the archive is read-only; nothing changed\", exit status 1.\n"
    "One kom at a time writes an archive: another one that would write it waits until the first has finished,\n"
    "saying once on stderr \"waiting for another kom to finish with it\" (not with --quiet), then works on\n"
    "the archive as the first left it; Ctrl-C ends the wait and changes nothing. Reading commands never\n"
    "wait. When another program changes the archive while kom works, kom writes nothing: \"changed by\n"
    "another program while kom worked; nothing written\", exit status 1.";

} // namespace

std::string CommandHelp(const CommandSpec& command)
{
    std::string text = UsageLines("usage: ", command) + "\n" + Paragraphs(command.description);
    if (command.replacesArchive)
        text += "\n" + Paragraphs(kReplacingNote);
    if (!command.options.empty()) {
        text += "\noptions:\n";
        for (const OptionSpec& option : command.options) {
            std::string form = "  " + OptionForm(option);
            form.resize(std::max<std::size_t>(form.size() + 2, 26), ' ');
            text += Wrapped(form, 26, option.help);
        }
    }
    std::string example = command.example;
    for (std::size_t at = 0; (at = example.find('\n', at)) != std::string::npos; at += 3)
        example.replace(at, 1, "\n  ");
    return text + "\nexample:\n  " + example + "\n";
}

Arguments ParseArguments(const std::vector<std::string>& given)
{
    Arguments parsed;
    if (given.empty())
        throw UsageError("no command given");
    const std::string& first = given.front();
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
        if (given.size() > 2)
            throw UsageError("help takes at most one command");
        if (given.size() == 2) {
            // kom help --help: the help of help.
            const std::string& topic = given[1] == "-h" || given[1] == "--help" ? HelpCommand().name : given[1];
            if (!FindHelpTopic(topic))
                throw UnknownCommand(topic);
            parsed.operands.push_back(topic);
        }
        return parsed;
    }
    if (first.size() > 1 && first[0] == '-')
        throw UsageError("the command comes first, then its options: unknown command " + first);
    const CommandSpec* command = FindCommand(first);
    if (!command)
        throw UnknownCommand(first);
    parsed.command = command->name;
    const std::vector<std::string> args = SeparateShortOptions(*command, given);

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
