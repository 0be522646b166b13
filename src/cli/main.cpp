// kom: unpack, extract, cat, pack, update, list and verify archives from the command line.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/FileWildcards.h"
#include "cli/Interrupt.h"
#include "cli/StandardOutput.h"
#include "platform/Error.h"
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

int Run(const std::vector<std::string>& args)
{
    Arguments arguments;
    try {
        arguments = ParseArguments(args);
    } catch (const UsageError& error) {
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
        std::cout << (arguments.operands.empty() ? GeneralUsage() : CommandHelp(*FindHelpTopic(arguments.operands[0])));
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
    kom::SpeakUserLanguage();
    // UTF-8 and escape sequences for the run; the console is left as it
    // was found, however the run ends.
    const kom::cli::ConsoleSettings console;
    kom::cli::CheckStandardOutput();
    return kom::cli::FinishStandardOutput(kom::cli::Run(kom::Utf8Arguments(argc, argv)));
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
