#include "cli/Arguments.h"

#include <charconv>

namespace kom::cli {

const char* const kUsage =
    "usage: kom unpack [-j N] [--quiet] ARCHIVE...\n"
    "       kom pack [-j N] [--quiet] FOLDER...\n"
    "       kom list [--json] ARCHIVE\n"
    "       kom verify [-j N] ARCHIVE...\n"
    "       kom --help | --version\n"
    "\n"
    "  unpack   unpack each X.kom into the folder X beside it\n"
    "  pack     pack each folder F into the archive F.Kom beside it\n"
    "  list     show the entries of an archive (--json for a machine-readable list)\n"
    "  verify   check every entry of each archive without writing anything\n"
    "\n"
    "  -j N     use N threads (default: one per core)\n"
    "  --quiet  show no progress line\n"
    "\n"
    "Exit status: 0 success, 1 an operation failed, 2 usage error.\n";

namespace {

unsigned ParseThreads(const std::string& text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 256)
        throw UsageError("-j needs a number of threads from 1 to 256, not \"" + text + "\"");
    return value;
}

} // namespace

Arguments ParseArguments(const std::vector<std::string>& args)
{
    Arguments parsed;
    bool onlyOperands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!onlyOperands && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                onlyOperands = true;
            } else if (arg == "-h" || arg == "--help") {
                parsed.command = "help";
                return parsed;
            } else if (arg == "--version") {
                parsed.command = "version";
                return parsed;
            } else if (arg == "-q" || arg == "--quiet") {
                parsed.quiet = true;
            } else if (arg == "--json") {
                parsed.json = true;
            } else if (arg == "-j") {
                if (++i == args.size())
                    throw UsageError("-j needs a number of threads");
                parsed.threads = ParseThreads(args[i]);
            } else if (arg.rfind("-j", 0) == 0) {
                parsed.threads = ParseThreads(arg.substr(2));
            } else {
                throw UsageError("unknown option " + arg);
            }
        } else if (parsed.command.empty()) {
            parsed.command = arg;
        } else {
            parsed.operands.push_back(arg);
        }
    }
    if (parsed.command.empty())
        throw UsageError("no command given");
    if (parsed.command != "unpack" && parsed.command != "pack" && parsed.command != "list" &&
        parsed.command != "verify")
        throw UsageError("unknown command " + parsed.command);
    if (parsed.operands.empty())
        throw UsageError(parsed.command + " needs at least one " + (parsed.command == "pack" ? "folder" : "archive"));
    if (parsed.command == "list" && parsed.operands.size() != 1)
        throw UsageError("list takes exactly one archive");
    if (parsed.json && parsed.command != "list")
        throw UsageError("--json goes with list only");
    return parsed;
}

} // namespace kom::cli
