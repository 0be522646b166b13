// kom: unpack, extract, cat, pack, update, list and verify archives from the command line.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/StandardOutput.h"
#include "platform/Error.h"
#include "platform/TempFileRegistry.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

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
        std::cerr << (command        ? UsageLead() + UsageLine(*command) + "\n" +
                                         Fill(_("(kom help {0} says more)"), {command->name}) + "\n"
                      : args.empty() ? GeneralUsage()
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
    // Names and messages are printed as UTF-8: have a console show them so,
    // and leave it as it was found.
    const UINT consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage != 0)
        SetConsoleOutputCP(CP_UTF8);
    kom::cli::CheckStandardOutput();
    const int status = kom::cli::FinishStandardOutput(kom::cli::Run(kom::Utf8Arguments(argc, argv)));
    if (consoleCodePage != 0)
        SetConsoleOutputCP(consoleCodePage);
    return status;
}
#else
int main(int argc, char** argv)
{
    // A file-size limit is a write failure to report, not a reason to die.
    std::signal(SIGXFSZ, SIG_IGN);
    kom::cli::CheckStandardOutput();
    return kom::cli::FinishStandardOutput(kom::cli::Run(std::vector<std::string>(argv + 1, argv + argc)));
}
#endif
