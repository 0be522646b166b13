#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "ops/UnpackKom.h"
#include "ops/UpdateKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"

#include <iostream>

namespace kom::cli {

namespace {

const char* ActionWord(UpdateReport::Action action)
{
    switch (action) {
    case UpdateReport::Action::Kept: return "kept";
    case UpdateReport::Action::Replaced: return "replaced";
    case UpdateReport::Action::Added: return "added";
    case UpdateReport::Action::Dropped: return "dropped";
    }
    return "";
}

} // namespace

int RunUpdate(const Arguments& arguments)
{
    const std::string& archiveOperand = arguments.operands.front();
    if (archiveOperand.empty())
        throw UsageError("an empty operand names no archive");
    if (arguments.operands.size() == 1 && !IsArchiveName(LastPart(PathFromUtf8(archiveOperand))))
        throw UsageError(archiveOperand + ": give the folder too, or an archive name ending in .kom");

    Arguments one = arguments;   // the archive is the one operand the loop runs for
    one.operands = {archiveOperand};
    return ForEachOperand(one, [&](const std::string&) {
        const SplitName archive = SplitPath(ArchiveOperand(archiveOperand));
        if (archive.name.empty())
            throw Error(PathFromUtf8(archiveOperand), "cannot update: not an archive");
        const std::filesystem::path folder = arguments.operands.size() == 2
                                                 ? PathFromUtf8(arguments.operands[1])
                                                 : UnpackFolderFor(archive.folder, archive.name);
        if (!IsFolder(folder))
            throw Error(folder, "cannot update from it: not a folder");
        UpdateReport report;
        {
            ProgressLine progress("update " + archiveOperand, !arguments.quiet);
            report = UpdateKom(archive.folder / archive.name, folder,
                               {arguments.threads, &progress, &InterruptRequested(), WarningPrinter(arguments),
                                arguments.exclude});
            progress.Finish();
        }
        if (!arguments.verbose)
            return;
        std::size_t changed = 0;
        for (const UpdateReport::Item& item : report.items) {
            std::cout << ActionWord(item.action) << ' ' << TerminalText(item.name) << '\n';
            changed += item.action == UpdateReport::Action::Kept ? 0 : 1;
        }
        if (report.rewritten)
            std::cout << TerminalText(archiveOperand) << ": updated, " << changed << (changed == 1 ? " entry" : " entries")
                      << " changed\n";
        else
            std::cout << TerminalText(archiveOperand) << ": nothing changed; the archive was not rewritten\n";
        std::cout << std::flush;
    });
}

} // namespace kom::cli
