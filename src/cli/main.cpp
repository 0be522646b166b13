// kom: unpack, extract, cat, pack, update, list and verify archives from the command line.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/FileWildcards.h"
#include "cli/Interrupt.h"
#include "cli/StandardOutput.h"
#include "ops/UnpackKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Language.h"
#include "platform/TempFileRegistry.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>

namespace kom::cli {

namespace {

#ifdef _WIN32
constexpr const char* kDropProgram = "komdrop.exe";
#else
constexpr const char* kDropProgram = "komdrop";
#endif

// What a path given where the command belongs most likely asks for: an
// archive or a folder dropped on kom.exe in Explorer, or typed without its
// command. Empty when it is neither.
std::string DidYouMean(const std::string& operand)
{
    const std::filesystem::path path = PathFromUtf8(operand);
#ifdef _WIN32
    const std::string quoted = "\"" + operand + "\"";
#else
    const std::string quoted = operand.find_first_of(" \t'\"\\$`*?[]()&;|<>") == std::string::npos
                                   ? operand
                                   : "'" + operand + "'";
#endif
    try {
        if (IsArchiveName(path.filename()) && IsRegularFile(path))
            return Fill(_("{0}: did you mean kom unpack {1}? (or drop it on {2})"), {operand, quoted, kDropProgram});
        if (IsFolder(path))
            return Fill(_("{0}: did you mean kom pack {1}? (or drop it on {2})"), {operand, quoted, kDropProgram});
    } catch (const std::exception&) {
    }
    return {};
}

#ifdef _WIN32
// cmd hands single quotes on as part of the word: '*.bak' would be a
// pattern that matches no file, and an exclusion that excludes nothing.
void RefuseUnixQuotes(const Arguments& arguments)
{
    const auto check = [](const std::string& word) {
        if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'')
            throw UsageError(Fill(_("{0}: in cmd, quote with \"...\""), {word}));
    };
    for (const std::string& operand : arguments.operands)
        check(operand);
    for (const std::string& pattern : arguments.exclude)
        check(pattern);
    check(arguments.output);
    check(arguments.storedName);
}
#endif

int Run(const std::vector<std::string>& args)
{
    Arguments arguments;
    try {
        arguments = ParseArguments(args);
#ifdef _WIN32
        RefuseUnixQuotes(arguments);
#endif
    } catch (const UsageError& error) {
        if (const std::string meant = args.empty() ? std::string() : DidYouMean(args.front()); !meant.empty()) {
            ReportError(meant);
            return 2;
        }
        ReportError(error.what());
        const CommandSpec* command = args.empty() ? nullptr : FindCommand(args.front());
        // Without a command, the one line that says where to read on: the
        // whole help would scroll "no command given" away.
        std::cerr << (command ? UsageLead() + UsageLine(*command) + "\n" +
                                    Fill(_("(kom help {0} says more)"), {command->name}) + "\n"
                              : std::string(_("(kom help lists every command)")) + "\n");
        return 2;
    }
    if (arguments.command == "version") {
        std::cout << "kom " KOM_VERSION "\n";
        return 0;
    }
    if (arguments.command == "help") {
        if (arguments.operands.empty())
            std::cout << GeneralUsage();
        else if (const CommandSpec* topic = FindHelpTopic(arguments.operands[0]))
            std::cout << CommandHelp(*topic);
        else
            std::cout << TopicHelp(*FindTopic(arguments.operands[0]));
        return 0;
    }
    const CommandSpec& command = *FindCommand(arguments.command);
    if (arguments.help) {
        std::cout << CommandHelp(command);
        return 0;
    }
    if (!command.run) {
        ReportError(Fill(_("{0}: not available in this build"), {arguments.command}));
        return 2;
    }
    // A signal that ends the program removes its temporary files first.
    RemoveTempFilesWhenEnded();
    // list polls nothing: there Ctrl-C ends the program at once.
    if (arguments.command != "list")
        CatchInterrupts();
    try {
#ifdef _WIN32
        // cmd hands "*.kom" on as typed: the program expands it, as Windows programs do.
        arguments.operands = ExpandFileOperands(command, arguments.operands);
#endif
        return command.run(arguments);
    } catch (const UsageError& error) {
        ReportError(error.what());
        return 2;
    } catch (const std::exception& error) {
        ReportError(error.what());
        return 1;
    }
}

} // namespace
} // namespace kom::cli

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    // Started from Explorer (a drop on kom.exe, a double click), the console
    // is kom.exe's own and would close with it before the usage could be
    // read. Asked first: a program that attaches to the console later, to
    // read what kom shows, joins the console's processes.
    const bool ownConsole = kom::cli::ConsoleIsOwn();
    kom::SpeakUserLanguage();
    // UTF-8 and escape sequences for the run; the console is left as it
    // was found, however the run ends.
    const kom::cli::ConsoleSettings console;
    kom::cli::CheckStandardOutput();
    const int status = kom::cli::FinishStandardOutput(kom::cli::Run(kom::Utf8Arguments(argc, argv)));
    if (status == 2 && ownConsole)
        kom::cli::WaitForAKey();
    return status;
}
#else
int main(int argc, char** argv)
{
    kom::SpeakUserLanguage();
    // A file-size limit is a write failure to report, not a reason to die.
    std::signal(SIGXFSZ, SIG_IGN);
    kom::cli::CheckStandardOutput();
    return kom::cli::FinishStandardOutput(kom::cli::Run(std::vector<std::string>(argv + 1, argv + argc)));
}
#endif
