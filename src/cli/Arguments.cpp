/*
 * Turns the words of a command line into an Arguments value and prints help from the same tables.
 * Each OptionSpec pairs an option's spellings and help with a function that stores its value; each
 * CommandSpec names its options, operand limits and texts. ParseArguments finds the command, has
 * SeparateShortOptions split combined letters, then looks each option up with FindOption and
 * applies it; bad input leaves as a UsageError. CommandHelp and GeneralUsage read the same rows,
 * so an option added to a row is parsed and documented at once.
 */
#include "cli/Arguments.h"

#include "cli/Commands.h"
#include "cli/HelpLayout.h"
#include "cli/TerminalText.h"
#include "platform/Translation.h"

#include <algorithm>
#include <charconv>

namespace kom::cli {

namespace {

// Reads the value of -j as a plain decimal number. It runs while ParseArguments applies the
// option, so a bad number ends the parse before the operands are counted.
unsigned ParseThreads(const std::string& text)
{
    unsigned value = 0;
    // from_chars skips no blanks and takes no sign for an unsigned type, so " 4", "+4" and "-1"
    // all fail, whatever the locale. A number too large for unsigned comes back as an error
    // instead of wrapping round.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer must have reached the end of the text, otherwise "4x" would pass as 4. Empty
    // text fails through the error code, and the range test then leaves 1 to 256.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 256)
        throw UsageError(Fill(_("-j needs a number of threads from 1 to 256, not \"{0}\""), {text}));
    return value;
}

// The options, one row each; a command lists those it takes.
const OptionSpec kThreads{"-j", nullptr, "N", N_("use N threads (default: one per core); the output does not depend on it"),
                          [](Arguments& a, const std::string& v) { a.threads = ParseThreads(v); }};
// The fields are short form, long form, value name, help and the function to apply; nullptr stands
// for a form or value the option does not have. Without a value name the function is handed an
// empty string and ignores it.
const OptionSpec kQuiet{"-q", "--quiet", nullptr, N_("show no progress line and no warnings"),
                        [](Arguments& a, const std::string&) { a.quiet = true; }};
const OptionSpec kTimes{"-t", "--times", nullptr,
                        N_("give each file the last-write time stored in the archive (FileTime, local time)"),
                        [](Arguments& a, const std::string&) { a.times = true; }};
const OptionSpec kKeep{"-k", "--keep", nullptr,
                       N_("never overwrite an existing file; warn of each one kept whose bytes differ"),
                       [](Arguments& a, const std::string&) { a.keep = true; }};
// No short form: -o is the output of extract and pack.
const OptionSpec kOverwrite{nullptr, "--overwrite", nullptr,
                            N_("overwrite files whose bytes differ without asking (on a terminal kom asks)"),
                            [](Arguments& a, const std::string&) { a.overwrite = true; }};
// This and kOutputArchive share both spellings and the field output. They are two rows because the
// value's name and the help differ by command. A command may list only one of them: FindOption
// returns the first row that matches, so a second would never be reached.
const OptionSpec kOutputFolder{"-o", "--output", "DIR", N_("write into the folder DIR (default: the current folder)"),
                               [](Arguments& a, const std::string& v) { a.output = v; }};
// Taken by pack alone, where output names an archive; in extract's row the same field holds a
// folder.
const OptionSpec kOutputArchive{"-o", "--output", "ARCHIVE",
                                N_("write the archive ARCHIVE instead of F.Kom beside the folder (one folder only)"),
                                [](Arguments& a, const std::string& v) { a.output = v; }};
const OptionSpec kJson{nullptr, "--json", nullptr, N_("print the result as JSON on stdout, for scripts"),
                       [](Arguments& a, const std::string&) { a.json = true; }};
const OptionSpec kStrict{nullptr, "--strict", nullptr, N_("exit 1 on warnings too"),
                         [](Arguments& a, const std::string&) { a.strict = true; }};
const OptionSpec kIgnoreCase{"-i", "--ignore-case", nullptr,
                             N_("patterns match letters of any script in either case (as they always do on Windows)"),
                             [](Arguments& a, const std::string&) { a.ignoreCase = true; }};
const OptionSpec kExclude{nullptr, "--exclude", "PATTERN",
                          N_("leave out the files whose names match PATTERN (may be given again), beside those of the "
                             "folder's .komignore"),
                          [](Arguments& a, const std::string& v) {
                              // Names of files directly inside the folder never hold a separator.
                              if (v.empty() || v.find('/') != std::string::npos)
                                  throw UsageError(
                                      Fill(_("--exclude takes a pattern of file names, not of paths: \"{0}\""), {v}));
                              // Appended, not assigned: each further --exclude adds a pattern, in
                              // the order given, where a repeated -o or --as replaces the value
                              // before it.
                              a.exclude.push_back(v);
                          }};
const OptionSpec kVerbose{"-v", "--verbose", nullptr,
                          N_("print each entry as kept, replaced, added or dropped, then a summary; -v -v also names "
                             "each entry kept without a file (no-file, or excluded where a pattern left its file out)"),
                          [](Arguments& a, const std::string&) {
                              // Copies the state from before this -v, so it must come before the
                              // next line. The first -v sets only verbose; the second finds it set
                              // and turns veryVerbose on. With the two lines swapped, a single -v
                              // would already count as two. "-vv" works as well, because
                              // SeparateShortOptions makes it -v -v.
                              a.veryVerbose = a.verbose;
                              a.verbose = true;
                          }};
// Long lists of names are cut short (NamedList.h) unless -v.
const OptionSpec kNameAllWritten{"-v", "--verbose", nullptr,
                                 N_("name every file overwritten or kept and every entry lost to a cut-off end, "
                                    "not only the first 10"),
                                 [](Arguments& a, const std::string&) { a.verbose = true; }};
// Sets the same field as kNameAllWritten; it is a row of its own because diff and verify overwrite
// no files, so their help must not speak of them.
const OptionSpec kNameAllLost{"-v", "--verbose", nullptr,
                              N_("name every entry lost to a cut-off end, not only the first 10"),
                              [](Arguments& a, const std::string&) { a.verbose = true; }};
const OptionSpec kChanged{nullptr, "--changed", nullptr, N_("show only M and A lines: the files that update would write"),
                          [](Arguments& a, const std::string&) { a.changedOnly = true; }};
const OptionSpec kDropMissing{nullptr, "--delete", nullptr,
                              N_("drop the entries that have no file in the folder (each is named on stderr)"),
                              [](Arguments& a, const std::string&) { a.dropMissing = true; }};
const OptionSpec kDryRun{"-n", "--dry-run", nullptr,
                         N_("print what update would do (M and A lines, D with --delete) and change nothing; the "
                            "exit status is update's: kom diff's status tells whether anything differs"),
                         [](Arguments& a, const std::string&) { a.dryRun = true; }};
// The last --as wins when several are given. The parser does not compare it with the number of
// operands; that there is only one FILE is not checked here.
const OptionSpec kStoredName{nullptr, "--as", "NAME", N_("store the one FILE given as the entry NAME"),
                             [](Arguments& a, const std::string& v) { a.storedName = v; }};

// The option as usage lines and option lists show it, the value's name after each spelling: kQuiet
// gives "-q|--quiet", kThreads "-j N" and kOutputFolder "-o DIR|--output DIR".
std::string OptionForm(const OptionSpec& option)
{
    std::string form;
    for (const char* name : {option.shortName, option.longName}) {
        if (!name)
            continue;
        // The bar goes in only once a form is written, so an option with just a long form, such as
        // --json, does not begin with one.
        if (!form.empty())
            form += '|';
        form += name;
        if (option.valueName)
            form += std::string(" ") + option.valueName;
    }
    return form;
}

// Finds the command's option that arg spells, or nullptr. attached is written only when a value is
// glued to a short option, so callers must pass it in empty and can read an empty string as "no
// value yet". The pointer leads into command.options and lasts as long as the command does. Long
// options match only as whole words: "--output=DIR" finds nothing.
const OptionSpec* FindOption(const CommandSpec& command, const std::string& arg, std::string& attached)
{
    for (const OptionSpec& option : command.options) {
        if ((option.shortName && arg == option.shortName) || (option.longName && arg == option.longName))
            return &option;
        // A value may follow a short option at once: -j4.
        if (option.valueName && option.shortName && arg.size() > 2 && arg.rfind(option.shortName, 0) == 0) {
            // Relies on short forms being a dash and one letter. The size test before it means
            // that attached is never empty here, which ParseArguments needs to tell "-j4" from a
            // lone "-j".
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
    // The first element is the command word itself. It has no leading dash, so it passes through
    // unchanged and the positions still fit ParseArguments, which starts at the second.
    std::vector<std::string> separated;
    bool onlyOperands = false;
    bool isValue = false;   // the option before takes this argument as its value
    for (const std::string& arg : args) {
        std::string attached;
        // An argument that is the value of the option before is not looked up: in "-o -nv" the
        // second word is a folder or archive name and must stay whole.
        const OptionSpec* whole = isValue ? nullptr : FindOption(command, arg, attached);
        // Passes on whole what is no group of letters: values, operands, options known as they
        // stand (such as -j4), words of one or two characters, and anything beginning with "--".
        // Unknown options among these are not reported here; ParseArguments does that when it
        // meets them.
        if (isValue || onlyOperands || whole || arg.size() < 3 || arg[0] != '-' || arg[1] == '-') {
            // A "--" that is an option's value does not end the options, just as ParseArguments
            // would take it for the value.
            onlyOperands = onlyOperands || (!isValue && arg == "--");
            // Only an option that wants a value and has none attached claims the next argument:
            // "-j" does, "-j4" and "-q" do not.
            isValue = !isValue && whole && whole->valueName && attached.empty();
            separated.push_back(arg);
            continue;
        }
        // Walks the letters after the dash. For "-qj4", q takes no value and becomes "-q"; j takes
        // one, so the rest of the word goes with it as "-j4" and the walk ends.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const std::string letter = std::string("-") + arg[at];
            // The word built here has two characters, too short for FindOption's glued form, so
            // attached stays empty and only an exact match counts.
            const OptionSpec* option = FindOption(command, letter, attached);
            if (option && option->valueName) {
                separated.push_back(letter + arg.substr(at + 1));
                // When the letter was the last of the word, as in "-qj 4", its value is the next
                // argument, which must then pass unsplit.
                isValue = at + 1 == arg.size();
                break;
            }
            // Unknown letters are split off as well, so that ParseArguments can name the one at
            // fault: "-qz" is reported as "-z". This is also how -h works inside a group.
            separated.push_back(letter);
        }
    }
    return separated;
}

// How many single-character edits (insert, delete, replace, swap two
// neighbours) turn one word into the other.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    // d[i][j] is the distance between the first i letters of a and the first j of b. The extra row
    // and column stand for the empty beginning, from which a word of n letters is n insertions
    // away.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The cheapest of deleting a letter, inserting one, or replacing one, the last being
            // free when the letters are equal. "upack" and "unpack" come to 1 for the inserted n.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours swapped cost one edit instead of two replacements: "lsit" is 1 from
            // "list". The tests on i and j keep the indexes two back inside the table.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "unknown command "upack"; did you mean unpack?" when one command is near
// the word (two edits at most, fewer than the word's letters).
UsageError UnknownCommand(const std::string& word)
{
    // Returns the error for the caller to throw. Only CommandTable is searched, so "help", which
    // is no row of it, is never suggested.
    const CommandSpec* nearest = nullptr;
    // One more than the largest distance accepted, since the test below asks for strictly less.
    std::size_t best = 3;
    // A walk by pointer over the vector's contiguous rows, so that nearest can point at one. It
    // needs a table with at least one row, as front and back do.
    for (const CommandSpec* command = &CommandTable().front(); command <= &CommandTable().back(); ++command) {
        const std::size_t distance = EditDistance(word, command->name);
        // The second test stops short words from matching by being rewritten altogether: "ls" is 2
        // edits from "list" but has only 2 letters, so nothing is suggested. Among equally near
        // commands the first in the table stays, because a later one must be strictly nearer.
        if (distance < best && distance < word.size())
            best = distance, nearest = command;
    }
    if (nearest)
        return UsageError(Fill(_("unknown command \"{0}\"; did you mean {1}?"), {word, nearest->name}));
    return UsageError(Fill(_("unknown command \"{0}\""), {word}));
}

} // namespace

// The commands in the order GeneralUsage prints them. The rows live until the program ends and do
// not change, so the pointers that FindCommand and FindOption hand out stay valid.
const std::vector<CommandSpec>& CommandTable()
{
    // Built on the first call, a step C++ makes safe among threads. The texts are stored
    // untranslated, marked by N_, and translated with _ where they are printed. The two numbers in
    // a row are the fewest and most operands, which ParseArguments enforces: rename has 3 and 3,
    // so exactly three. The flag after the Run function is replacesArchive, which makes
    // CommandHelp add kReplacingNote; a new command that writes an archive must set it.
    static const std::vector<CommandSpec> table = {
        {"unpack", "ARCHIVE...", N_("unpack each X.kom into the folder X beside it"),
         // TRANSLATORS: an entry is a file inside an archive. The words in capitals (ARCHIVE, FOLDER, NAME,
         // PATTERN, ...) stand for the operands of the usage line and stay as they are.
         N_("Writes every entry of each archive X.kom (any case of .kom) into the folder X beside it, creating it "
         "when missing. Each file is written under a temporary name and renamed into place when complete. "
         "Files of the folder that the archive does not hold stay; files it holds are overwritten: a warning "
         "names each that had other bytes, then one says how many. When standard input and standard error are "
         "a terminal and files would be overwritten whose bytes differ, kom first asks once, naming them: "
         "overwrite them, keep them (the default) or cancel (nothing is written); --overwrite overwrites and -k "
         "keeps without asking, and without a terminal they are overwritten as said. Entries that cannot be written (damaged "
         "data, data cut off by the end of the file, a name the file system refuses, a folder in the way) are "
         "reported by name after every other entry is written (exit status 1). Of a cut-off archive (a "
         "download that stopped early) every entry inside the file is written; the run ends with one line, "
         "\"ARCHIVE is cut off at 40,000,000 of 66,281,514 bytes: 330 entries lost\", after the lost entries. "
         "Lists of names stop at the first 10 and say how many more (-v names them all). Where the folder "
         "takes names that differ only in letter case for one file (always on Windows), the last such entry is "
         "written and each earlier one is named in a warning."),
         {kThreads, kQuiet, kNameAllWritten, kTimes, kKeep, kOverwrite}, 1, kMany,
         N_("{0} needs at least one archive"),
         // TRANSLATORS: the comments of examples say what the command beside them does.
         {{"kom unpack --times data.kom", nullptr, N_("data.kom -> folder data, file times as stored")},
          {"kom unpack --keep data.kom", nullptr, N_("a second unpack keeps your edits")}},
         RunUnpack, false, {0, true}},
        {"extract", "ARCHIVE [NAME|PATTERN...]", N_("write chosen entries of an archive into a folder"),
         N_("Writes the entries of ARCHIVE whose names match one of the NAMEs or PATTERNs (every entry when none "
         "is given) into the current folder, or into DIR. An operand that is exactly an entry's name chooses "
         "that entry and nothing else; any other operand is a pattern. Patterns match whole names: * any run "
         "of characters, ? one character, [abc] or [a-z] one of a set, [!abc] one not in it; \\ before a "
         "character (or the set [*]) makes it plain: {0} matches only a[1].txt. Quote them for the shell: "
         "{1}. On Windows, or with -i, letter case does not matter. A "
         "NAME or PATTERN that matches nothing is an error, reported after the other entries are written. "
         "Entries are written and reported as by unpack; of a cut-off archive only the chosen entries count as "
         "lost."),
         {kThreads, kQuiet, kNameAllWritten, kTimes, kKeep, kOverwrite, kOutputFolder, kIgnoreCase}, 1, kMany,
         N_("{0} needs an archive"),
         // No file on Windows may be named ui*.xml.
         {{"kom extract data.kom '*.lua' -o scripts", "kom extract data.kom \"*.lua\" -o scripts"},
          {"kom extract data.kom config.xml", nullptr, N_("into the current folder")},
          {"kom extract data.kom 'ui\\*.xml'", "", N_("the entry ui*.xml, not every ui...xml")}},
         RunExtract, false, {1, false}},
        {"cat", "ARCHIVE NAME|PATTERN...", N_("write entries' bytes to standard output"),
         N_("Writes the bytes of every entry of ARCHIVE that a NAME or PATTERN chooses to standard output, "
         "unchanged, in table order, each entry once. An operand that is exactly an entry's name chooses that "
         "entry (even when it holds * ? or [); any other is a pattern, as for extract. Every operand is looked "
         "up first: one that chooses no entry is an error and nothing is written. Of entries that share a "
         "name, the last is written (the file unpack leaves). Of a cut-off archive the entries inside the file "
         "are written; a chosen entry whose data runs past the end is an error naming it, and nothing is "
         "written."),
         {kIgnoreCase}, 2, kMany, N_("{0} needs an archive and at least one entry name or pattern"),
         {{"kom cat data.kom config.xml | less", "kom cat data.kom config.xml | more"},
          {"kom cat -i data.kom 'QUEST_*.XML' > quests.xml", "kom cat -i data.kom \"QUEST_*.XML\" > quests.xml",
           N_("every quest, in table order")}},
         RunCat, false, {1, false}},
        {"pack", "FOLDER...", N_("pack each folder F into the archive F.Kom beside it"),
         // xgettext:no-c-format
         N_("Stores every regular file directly inside each folder F, compressed, in the archive F.Kom beside it "
         "(or ARCHIVE); an archive beside it named F.kom in another letter case is replaced under its own name. "
         "The archive is written under a temporary name and renamed over the old one when complete, so a "
         "failure leaves the previous archive as it was. Sub-folders, names Windows cannot hold and names equal but "
         "for letter case are warned of.\n\n"
         "Each file is one zlib stream at zlib's default level. A file of 8 MiB or more is compressed in pieces of "
         "1 MiB on all threads (each primed with the 32 KiB before it) joined into one stream that any inflate "
         "reads, within about 0.5 % of the size of one stream made in one go; a smaller file is compressed in one "
         "go, as it always was. The bytes never depend on -j.\n\n"
         "Files whose names match an --exclude PATTERN or a line of the folder's .komignore file (one pattern a "
         "line, # comments, blank lines ignored; never packed itself) are left out; so are kom's own temporary "
         "files (.NAME.xxxxxxxxxx.tmp) and the archive itself, each with a warning. With neither, every file is "
         "packed, and names that look like editor or system leftovers (*~, .*.swp, Thumbs.db, desktop.ini, "
         ".DS_Store) are warned of once. An -o ARCHIVE that is a file of the folder, not an archive, is refused. "
         "The archive holds exactly the folder's files: when the archive replaced had entries with no file in "
         "the folder, one line says how many are gone (kom update keeps such entries)."),
         {kThreads, kQuiet, kOutputArchive, kExclude}, 1, kMany, N_("{0} needs at least one folder"),
         {{"kom pack data", nullptr, N_("folder data -> data.Kom")},
          {"kom pack -o game/data.kom data", "kom pack -o game\\data.kom data",
           N_("folder data -> data.kom in folder game")},
          {"kom pack --exclude '*.bak' --exclude Thumbs.db data", "kom pack --exclude \"*.bak\" --exclude Thumbs.db data"}},
         RunPack, true, {0, true}},
        {"update", "ARCHIVE [FOLDER]", N_("write back into an archive the files changed in its folder"),
         // TRANSLATORS: an entry's stored bytes are its data as the archive holds it, compressed.
         N_("Brings ARCHIVE in line with FOLDER (default: the folder ARCHIVE unpacks into): an entry whose file has "
         "the same bytes keeps its stored bytes (its stream as it lies, however it was compressed), time and place; "
         "a changed file is compressed again in its place, as pack compresses it; "
         "new files are added after the entries. An entry with no file in FOLDER is kept as it lies, and one "
         "line says how many were kept so; --delete drops them instead, naming each on stderr. Of entries that "
         "are one file in FOLDER (the same name; or names equal but for letter case where FOLDER takes them "
         "for one file, as on Windows) the last in the table is that file's entry; the others count as having "
         "no file. When nothing changed the archive is not written at all; otherwise it is replaced in one step. "
         "Files are chosen as pack chooses them: --exclude and the folder's .komignore leave files out, as if "
         "they were not there. Warns as pack does."),
         {kThreads, kQuiet, kVerbose, kDropMissing, kDryRun, kExclude}, 1, 2, N_("{0} needs an archive"),
         {{"kom update data.kom", nullptr, N_("after editing the files in folder data")},
          {"kom update -v data.kom mods/data", "kom update -v data.kom mods\\data",
           N_("another folder, naming each change")},
          {"mkdir work && kom cat data.kom config.xml > work/config.xml",
           "mkdir work && kom cat data.kom config.xml > work\\config.xml"},
          {"$EDITOR work/config.xml", "notepad work\\config.xml"},
          {"kom update data.kom work", nullptr, N_("writes back config.xml, keeps the others")},
          {"kom update -n --delete data.kom", nullptr, N_("what a full sync would change")},
          {"kom update --exclude '*.orig' data.kom", "kom update --exclude \"*.orig\" data.kom"}},
         RunUpdate, true, {2, false}},
        {"add", "ARCHIVE FILE...", N_("put files into an archive, each as the entry of its name"),
         N_("Each FILE becomes the entry named as the file is named in its folder (or NAME with --as, for one FILE): an "
         "entry of that name is replaced in its place (of entries sharing the name, the last, the one that "
         "unpack and cat take); other names are added at the end, in the order given. Every other entry is kept "
         "byte for byte. Names are checked as pack checks them; a name equal to an entry's but for letter case "
         "is refused (Windows takes the two for one file). A folder is refused: kom update puts a folder back. "
         "Nothing is written when every FILE equals its entry; otherwise the archive is replaced in one step."),
         {kThreads, kQuiet, kStoredName}, 2, kMany, N_("{0} needs an archive and at least one file"),
         {{"kom add data.kom textures/grass.dds config.xml", "kom add data.kom textures\\grass.dds config.xml"},
          {"kom add data.kom --as config.xml my-config.xml"}},
         RunAdd, true, {1, true}},
        {"delete", "ARCHIVE NAME|PATTERN...", N_("remove entries from an archive"),
         N_("Removes every entry whose name is one of the NAMEs or matches one of the PATTERNs (as extract chooses "
         "them: an operand that is exactly an entry's name chooses the entries of that name and nothing else), "
         "naming each on stderr. Every other entry is kept "
         "byte for byte. A NAME or PATTERN that matches nothing is an error, and nothing changes."),
         {kQuiet, kIgnoreCase}, 2, kMany, N_("{0} needs an archive and at least one name"),
         {{"kom delete data.kom old.xml '*.bak'", "kom delete data.kom old.xml \"*.bak\""}},
         RunDelete, true, {1, false}},
        {"rename", "ARCHIVE OLD NEW", N_("give an entry another name"),
         N_("The entry OLD (of entries sharing the name, the last, the one that unpack and cat take) is named NEW "
         "and keeps its stored bytes, time and place. NEW is checked as pack checks a name, and refused when an "
         "entry already has it, also in another letter case (Windows takes the two for one file)."),
         {kQuiet}, 3, 3, N_("{0} needs an archive, the entry's name and its new name"),
         {{"kom rename data.kom config.xml config.old.xml"}},
         RunRename, true, {1, false}},
        {"diff", "ARCHIVE [FOLDER|ARCHIVE2]", N_("show what update would change, or how two archives differ"),
         N_("Compares ARCHIVE with FOLDER (default: the folder ARCHIVE unpacks into) as kom update would, and "
         "prints one line per entry that differs, in the order update would write them: \"M name\" (the file "
         "differs: update replaces it), \"A name\" (a file of no entry: update adds it), \"D name\" (an entry "
         "with no file), \"! name\" (the entry's data is damaged: update replaces it with its file; named with "
         "the reason on stderr). Given a second archive, compares the two by entry name and decoded content (equal "
         "stored bytes are equal without decoding): M, !, D for entries of ARCHIVE in its order, then A for the "
         "names only ARCHIVE2 holds; of entries sharing a name, the last is compared. A last line counts each "
         "kind: \"1 modified, 0 added, 2 with no file\" (\"2 deleted\" for two archives). --changed leaves out "
         "the D lines (not the count): what update would write. Of a cut-off archive the entries inside the "
         "file are compared; each lost entry counts as differing and is named as by unpack. Exit status: 0 no "
         "difference, 1 differences, 2 trouble (an archive or folder that cannot be read, damaged data, a "
         "cut-off archive, a usage error). An ARCHIVE that is a folder or no archive, given before an archive, "
         "is refused: the archive comes first."),
         {kThreads, kQuiet, kNameAllLost, kJson, kChanged}, 1, 2, N_("{0} needs an archive"),
         {{"kom diff data.kom", nullptr, N_("what update data.kom would write back")},
          {"kom diff old/data.kom new/data.kom", "kom diff old\\data.kom new\\data.kom", N_("what a patch changed")}},
         RunDiff, false, {2, false}},
        {"list", "ARCHIVE [PATTERN...]", N_("show the entries of an archive"),
         N_("Prints a header row, then one line per entry (size, compressed size, compressed size as a share of "
         "the size, CheckSum, FileTime as local time, name), then a total line. With PATTERNs (or exact names, "
         "as for cat), only the entries they choose are listed, in table order, and the total line says of how "
         "many entries; a PATTERN that chooses no entry is an error, reported after the listing. A cut-off "
         "archive is listed whole: each entry whose data runs past the end of the file shows \"cut\" for its "
         "ratio (\"cut\": true with --json), one line on stderr says what the archive lost, exit status 1."),
         {kJson, kIgnoreCase}, 1, kMany, N_("{0} needs one archive"),
         {{"kom list data.kom"},
          {"kom list -i data.kom '*.LUA'", "kom list -i data.kom \"*.LUA\"", N_("only the scripts, any letter case")}},
         RunList, false, {1, false}},
        {"verify", "ARCHIVE...", N_("check every entry of each archive, writing nothing"),
         N_("Decodes every entry and checks its size and CheckSum. Damage (data that does not decode, a size "
         "other than Size, a CheckSum that does not follow from the entry before it) is an error: exit status "
         "1. What a strict reader would refuse but kom reads (another signature, an Algorithm other than 0, a "
         "FileTime or CheckSum not in lowercase hexadecimal, extra bytes or a second stream after an entry's "
         "stream) is a warning: exit status 0 unless --strict. An entry whose data runs past the end of a "
         "cut-off file is one error each; the first 10 are named (-v names them all) and one line says what "
         "the archive lost, as for unpack. Findings go to standard error; --json prints one JSON object per "
         "archive on standard output instead, also for an archive that cannot be opened (\"ok\": false, and "
         "the error); each error of an entry lost to a cut-off end has \"cut\": true. At most 1,000 errors and "
         "1,000 warnings are listed, and one line counts the rest; -v lists them all."),
         {kThreads, kQuiet, kNameAllLost, kJson, kStrict}, 1, kMany, N_("{0} needs at least one archive"),
         {{"kom verify --strict data.kom"}},
         RunVerify, false, {0, true}},
    };
    return table;
}

// Compares the exact name, letter case included. "help" gives nullptr, having no row in the table;
// FindHelpTopic is the lookup that knows it.
const CommandSpec* FindCommand(std::string_view name)
{
    for (const CommandSpec& command : CommandTable())
        if (name == command.name)
            return &command;
    return nullptr;
}

// Kept out of CommandTable because it has no Run function: its row exists for the usage and help
// texts. A caller that runs commands must deal with help before it calls through a row.
const CommandSpec& HelpCommand()
{
    // The limit of one operand is for show here: ParseArguments handles help before the general
    // count and makes its own check.
    static const CommandSpec help{
        "help", "[COMMAND]", N_("show the usage of every command, or of one"),
        N_("Prints the usage of every command, or the usage, options and an example of COMMAND (the same as "
        "kom COMMAND --help)."),
        {}, 0, 1, "", {{"kom help pack"}}, nullptr};
    return help;
}

// The command whose help is asked for, with help itself included. Topics that are no command, such
// as wildcards, are found by FindTopic, so a caller has to try both.
const CommandSpec* FindHelpTopic(std::string_view name)
{
    return name == HelpCommand().name ? &HelpCommand() : FindCommand(name);
}

// Help texts that belong to no command. The list is empty except on Windows, so elsewhere
// FindTopic finds nothing and "kom help wildcards" ends as an unknown command.
const std::vector<HelpTopic>& HelpTopics()
{
    static const std::vector<HelpTopic> topics = {
#ifdef _WIN32
        {"wildcards",
         N_("Wildcards on Windows: cmd passes * and ? on as typed, and kom.exe expands them in the names of files and "
            "folders on disk (archives, folders, the FILEs of add): in a path's last part only (wf\\*.dds), letters "
            "in either case, *.* every name, in the order Windows lists the folder; one that matches nothing is an "
            "error, and nothing is done. Entry names and patterns are never expanded. In cmd type a pattern bare or "
            "in double quotes (*.txt or \"*.txt\"): cmd keeps single quotes as part of it. In PowerShell either "
            "quotes do ('*.txt')."),
         {{"kom verify *.kom", nullptr, N_("every archive in the current folder")},
          {"kom add data.kom textures\\*.dds", nullptr, N_("every .dds file of the folder textures")},
          {"kom extract data.kom \"*.lua\" -o scripts", nullptr,
           N_("a pattern of entry names, which kom.exe never expands")}}},
#endif
    };
    return topics;
}

// nullptr when no topic has exactly this name, which is the normal case for a command's name.
const HelpTopic* FindTopic(std::string_view name)
{
    for (const HelpTopic& topic : HelpTopics())
        if (name == topic.name)
            return &topic;
    return nullptr;
}

// Built from the row, so it cannot drift from what the parser accepts: for list it gives "kom list
// [--json] [-i|--ignore-case] ARCHIVE [PATTERN...]". It is one unbroken line; UsageLines lays it
// out.
std::string UsageLine(const CommandSpec& command)
{
    std::string line = std::string("kom ") + command.name;
    for (const OptionSpec& option : command.options)
        line += " [" + OptionForm(option) + "]";
    return line + " " + command.operandsUsage;
}

// Ends in a space that belongs to the translated text. UsageLines and GeneralUsage measure the
// result to indent what follows, so its length may differ by language.
std::string UsageLead()
{
    // TRANSLATORS: before a command's usage line: "usage: kom list [--json] ARCHIVE".
    return _("usage: ");
}

namespace {

// A usage line, its continuation lines under the first operand or option.
std::string UsageLines(const std::string& first, const CommandSpec& command)
{
    // The 5 is "kom " and the space after the command's name. With "usage: " before list the
    // column is 7 + 5 + 4 = 16, just where the first option begins.
    return LaidOut(first, DisplayColumns(first) + 5 + std::string(command.name).size(), UsageLine(command), true);
}

} // namespace

// The text of kom --help. A new command adds at least a line to it, which counts against the one
// screen it is meant to fit.
std::string GeneralUsage()
{
    // One screen (24 lines): the commands one line each, and where to read
    // on; each command's options are in its own help.
    const std::string lead = UsageLead();
    // Measured in display columns, not bytes, because a translated lead may hold characters of
    // several bytes or of double width.
    const std::string indent(DisplayColumns(lead), ' ');
    // TRANSLATORS: the first usage line of kom --help; COMMAND, OPTION and OPERAND stay as they are.
    std::string text = lead + _("kom COMMAND [OPTION...] OPERAND...") + "\n";
    // help is written out by hand because the loop below goes over CommandTable, which does not
    // hold it.
    text += indent + UsageLine(HelpCommand()) + " | kom COMMAND --help\n" + indent + "kom --help | --version\n\n";
    for (const CommandSpec& command : CommandTable()) {
        std::string name = command.name;
        // Pads the name to 9 columns, which with the two blanks before it makes the 11 passed to
        // LaidOut. resize would also cut a longer name, so a command of more than 9 letters needs
        // both numbers raised.
        name.resize(9, ' ');
        text += LaidOut("  " + name, 11, _(command.summary));
    }
    text += '\n';
    text += LaidOutParagraphs(_("Options follow the command (-h is --help); short ones combine (-nv is -n -v); -- ends "
                                "them: every later argument is an operand, even one that begins with -.\n\n"
                                "Exit status: 0 success, 1 an operation failed (or damage found), 2 usage error, 130 "
                                "interrupted; diff: 0 no difference, 1 differences, 2 trouble."));
    text += '\n';
#ifdef _WIN32
    // What only cmd needs is a topic of its own, so that this text fits one screen on both systems.
    text += LaidOutParagraphs(_("kom help COMMAND, kom help wildcards (* and ? in cmd) and the README say more."));
#else
    text += LaidOutParagraphs(_("kom help COMMAND shows a command's options and examples; man kom says more."));
#endif
    return text;
}

namespace {

// What a description's {0} and {1} stand for: a pattern with a character
// made plain, and a quoted pattern, as typed in the system's shell.
#ifdef _WIN32
constexpr const char* kPlainSample = "\"a[[]1].txt\"";
constexpr const char* kQuotedSample = "\"*.txt\"";
#else
// Printed with single backslashes, as 'a\[1\].txt'. The single quotes keep the shell from taking
// the backslashes and brackets for itself, so that kom receives them.
constexpr const char* kPlainSample = "'a\\[1\\].txt'";
constexpr const char* kQuotedSample = "'*.txt'";
#endif

// What every command that replaces an archive promises.
constexpr const char* kReplacingNote =
    N_("An archive you may not write (no write permission for you; for root, no write bit at all; on Windows, "
       "the read-only attribute) is never replaced: \"the archive is read-only; nothing changed\", exit status 1. "
       "One kom at a time writes an archive: another one that would write it waits until the first has finished, "
       "saying once on stderr \"waiting for another kom to finish with it\" (not with --quiet), then works on "
       "the archive as the first left it; Ctrl-C ends the wait and changes nothing. Reading commands never "
       "wait. When another program changes the archive while kom works, kom writes nothing: \"changed by "
       "another program while kom worked; nothing written\", exit status 1. A cut-off archive (its last "
       "entries' data runs past the end of the file) is refused: nothing is left of the lost entries to keep "
       "(kom unpack writes the whole ones).");

} // namespace

// The whole help of one command: usage, description, the note for commands that replace an
// archive, options, examples, with an empty line between the parts. It works for HelpCommand's row
// too, where the options part drops out.
std::string CommandHelp(const CommandSpec& command)
{
    std::string text = UsageLines(UsageLead(), command);
    text += '\n';
    // Every description goes through Fill, though only extract's holds {0} and {1}. A new
    // description that uses these marks gets the two samples, in this order.
    text += LaidOutParagraphs(Fill(_(command.description), {kPlainSample, kQuotedSample}));
    if (command.replacesArchive) {
        text += '\n';
        text += LaidOutParagraphs(_(kReplacingNote));
    }
    // Without this test the help of help would show an "options:" heading with nothing under it.
    if (!command.options.empty()) {
        text += "\n";
        text += _("options:");
        text += "\n";
        for (const OptionSpec& option : command.options) {
            std::string form = "  " + OptionForm(option);
            // The help texts begin at column 26, or two blanks after a longer form; taking the
            // larger number also keeps resize from cutting the form. "  -q|--quiet" has 12
            // characters and is padded to 26, while "  -o ARCHIVE|--output ARCHIVE" has 29 and
            // becomes 31.
            form.resize(std::max<std::size_t>(form.size() + 2, 26), ' ');
            text += LaidOut(form, 26, _(option.help));
        }
    }
    return text + "\n" + ExampleLines(command.examples);
}

// A topic has neither usage line nor options, so only its text and examples are printed. The text
// does not pass through Fill, so braces in it stay as written.
std::string TopicHelp(const HelpTopic& topic)
{
    return LaidOutParagraphs(_(topic.text)) + "\n" + ExampleLines(topic.examples);
}

// The examples as typed in this system's shell, under a translated heading. CommandHelp and
// TopicHelp both end with this block.
std::string ExampleLines(const std::vector<ExampleLine>& lines)
{
    // An example after the choice of shell: the command to print and its comment already
    // translated, empty when there is none.
    struct Shown {
        std::string command;
        std::string comment;
    };
    // Collected before anything is printed, since the heading and the column of the comments
    // depend on which examples remain.
    std::vector<Shown> shown;
    for (const ExampleLine& line : lines) {
#ifdef _WIN32
        // A null cmd means that the same line works in both shells; an empty one is different and
        // drops the example on Windows.
        const char* command = line.cmd ? line.cmd : line.sh;
#else
        const char* command = line.sh;
#endif
        // An empty command marks an example that has no counterpart in this shell.
        if (*command != '\0')
            shown.push_back({command, line.comment ? _(line.comment) : ""});
    }
    // Chosen by the examples left, not by those in the table, so that one dropped example can turn
    // the heading into the singular.
    std::string text = Plural("example:", "examples:", shown.size());
    text += '\n';
#ifdef _WIN32
    // cmd takes no comment after a command: it has a REM line of its own, before the command.
    for (const Shown& line : shown) {
        if (!line.comment.empty())
            text += "  REM " + line.comment + "\n";
        text += "  " + line.command + "\n";
    }
#else
    // The comments begin in one column, after the longest command that has one.
    std::size_t column = 0;
    // Commands without a comment do not count, so a long one does not push the others' comments to
    // the right.
    for (const Shown& line : shown)
        if (!line.comment.empty())
            column = std::max(column, DisplayColumns(line.command));
    for (const Shown& line : shown) {
        std::string printed = "  " + line.command;
        if (!line.comment.empty()) {
            // At least one blank, and never a negative count, because column is the largest width
            // among these same commands. In pack's examples column is 30: "kom pack data" has 13
            // columns and gets 18 blanks, the command of 30 gets one, and both comments begin in
            // the same place.
            printed.append(column - DisplayColumns(line.command) + 1, ' ');
            printed += "# " + line.comment;
            // Too long for the line: the comment goes before the command.
            if (DisplayColumns(printed) > kHelpWidth)
                printed = "  # " + line.comment + "\n  " + line.command;
        }
        text += printed + "\n";
    }
#endif
    return text;
}

// Reads the words after the program's name. Words that stand in place of a command (-h, --help,
// --version, help) are settled first and return early; then options and operands are read in one
// pass, in any mixture, and the operands counted last. A result with help set, or with the command
// "help" or "version", has not passed that count, so callers must look at these before they use
// the operands.
Arguments ParseArguments(const std::vector<std::string>& given)
{
    Arguments parsed;
    if (given.empty())
        throw UsageError(_("no command given"));
    const std::string& first = given.front();
    // Whatever follows is ignored, so "kom --help anything" prints the general help and reports
    // nothing.
    if (first == "-h" || first == "--help") {
        parsed.command = "help";
        return parsed;
    }
    if (first == "--version") {
        // No row of CommandTable has this name, so it can only come from --version: typing "kom
        // version" is an unknown command.
        parsed.command = "version";
        return parsed;
    }
    if (first == "help") {
        parsed.command = "help";
        // Checked here because help returns before the general count at the end.
        if (given.size() > 2)
            throw UsageError(_("help takes at most one command"));
        if (given.size() == 2) {
            // kom help --help: the help of help.
            const std::string& topic = given[1] == "-h" || given[1] == "--help" ? HelpCommand().name : given[1];
            // A topic is accepted when it names a command, help itself or a text of HelpTopics, so
            // whoever prints the help can rely on one of the two lookups finding it. The
            // suggestion for a wrong word comes from the commands alone.
            if (!FindHelpTopic(topic) && !FindTopic(topic))
                throw UnknownCommand(topic);
            parsed.operands.push_back(topic);
        }
        return parsed;
    }
    // Catches options put before the command, as in "kom -q verify data.kom", with a message that
    // says what to change. A lone "-" has one character and goes on to be reported as an unknown
    // command.
    if (first.size() > 1 && first[0] == '-')
        throw UsageError(Fill(_("the command comes first, then its options: unknown command {0}"), {first}));
    const CommandSpec* command = FindCommand(first);
    if (!command)
        throw UnknownCommand(first);
    parsed.command = command->name;
    // Takes the list whole, command word included, which is why the loop below starts at 1. The
    // split has to follow the lookup of the command, because which letters take a value depends on
    // its options.
    const std::vector<std::string> args = SeparateShortOptions(*command, given);

    bool onlyOperands = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as operands, not as options.
        if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        // Only the first "--" is dropped; a second one is already past the switch and becomes an
        // operand.
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        // Returns before the operands are counted, so "kom pack --help" works without a folder.
        // Options to the left have been applied by then and may have thrown; those to the right
        // are not read.
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
            return parsed;
        }
        // Fresh for each option, as FindOption needs: it stays empty unless a value is attached,
        // as the 4 is in "-j4".
        std::string value;
        const OptionSpec* option = FindOption(*command, arg, value);
        if (!option)
            throw UsageError(Fill(_("unknown option {0} for {1}"), {arg, command->name}));
        if (option->valueName && value.empty()) {
            // Moves the loop on to the value, so that it is not read again as an operand. The
            // value is taken as it stands, even when it begins with a dash: "-o -q" sets the
            // output to "-q".
            if (++i == args.size())
                throw UsageError(Fill(_("{0} needs a value ({1})"), {arg, option->valueName}));
            value = args[i];
            // An empty value is no value: never taken for "not given".
            if (value.empty())
                throw UsageError(Fill(_("{0} needs a value ({1}), not an empty one"), {arg, option->valueName}));
        }
        // Applied in the order given, so a later -j or -o replaces an earlier one while --exclude
        // adds up. The checks of ParseThreads and of --exclude throw from here.
        option->apply(parsed, value);
    }
    // Counted after the loop, because operands may stand on either side of the options. Too few
    // gives the command's own sentence about what it needs; too many gives a general one with the
    // limit, such as 2 for update and diff.
    if (parsed.operands.size() < command->minOperands)
        throw UsageError(Fill(_(command->operandsMissing), {command->name}));
    if (parsed.operands.size() > command->maxOperands)
        throw UsageError(Fill(Plural("{0} takes at most {1} operand", "{0} takes at most {1} operands",
                                     command->maxOperands),
                              {command->name, std::to_string(command->maxOperands)}));
    return parsed;
}

} // namespace kom::cli
