// add, delete and rename: the commands that edit an archive's entries.
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "ops/AddKom.h"
#include "ops/DeleteKom.h"
#include "ops/RenameKom.h"
#include "names/NamePattern.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

namespace kom::cli {

namespace {

// The archive is the one operand the loop runs for.
Arguments ArchiveOnly(const Arguments& arguments)
{
    Arguments one = arguments;
    one.operands.resize(1);
    return one;
}

// What an editing command did to an entry, as each names it on stderr:
// "kom: ARCHIVE: NAME: added".
const char* OutcomeWord(EditOutcome outcome)
{
    switch (outcome) {
    // TRANSLATORS: said of an entry that kom add left as it was: "kom: data.kom: a.xml: unchanged".
    case EditOutcome::Kept: return _("unchanged");
    // TRANSLATORS: said of an entry whose bytes kom add replaced: "kom: data.kom: a.xml: replaced".
    case EditOutcome::Replaced: return _("replaced");
    // TRANSLATORS: said of an entry that kom add added: "kom: data.kom: a.xml: added".
    case EditOutcome::Added: return _("added");
    }
    return "";
}

} // namespace

int RunAdd(const Arguments& arguments)
{
    const std::vector<std::string> fileOperands(arguments.operands.begin() + 1, arguments.operands.end());
    if (!arguments.storedName.empty() && fileOperands.size() != 1)
        throw UsageError(_("--as names one file's entry: give exactly one FILE"));
    std::vector<AddedFile> files;
    for (const std::string& operand : fileOperands) {
        const std::filesystem::path path = PathFromUtf8(operand);
        if (operand.empty())
            throw UsageError(_("an empty operand names no file"));
        if (std::optional<std::string> problem = FolderOperandProblem(path, operand))
            throw UsageError(std::move(*problem));
        // Without --as the entry takes the name the file has in its folder,
        // as pack and update name it, whatever spelling reached the file.
        files.push_back({path, arguments.storedName.empty() ? Utf8FromPath(NameInFolder(path)) : arguments.storedName});
    }
    return ForEachOperand(ArchiveOnly(arguments), [&](const std::string& operand) {
        // kom add FILE ARCHIVE: say which operand is the archive.
        std::vector<std::filesystem::path> filePaths;
        for (const AddedFile& file : files)
            filePaths.push_back(file.path);
        CheckArchiveComesFirst(operand, filePaths);
        ProgressLine progress("add " + operand, !arguments.quiet);
        const std::filesystem::path archive = ArchiveOperand(operand);
        const AddReport report = AddKom(archive, files, WriterOptions(arguments, &progress));
        progress.Finish();
        for (std::size_t i = 0; i < files.size() && !arguments.quiet; ++i)
            ReportError(Error(archive, files[i].name, OutcomeWord(report.outcomes.at(i))).what());
    });
}

int RunDelete(const Arguments& arguments)
{
    const std::vector<std::string> patterns(arguments.operands.begin() + 1, arguments.operands.end());
    return ForEachOperand(ArchiveOnly(arguments), [&](const std::string& operand) {
        const std::filesystem::path archive = ArchiveOperand(operand);
        DeleteReport report;
        {
            ProgressLine progress("delete " + operand, !arguments.quiet);
            OperationOptions options = WriterOptions(arguments, &progress);
            options.warn = nullptr;
            report = DeleteKom(archive, patterns, options, arguments.ignoreCase || kNamesIgnoreCase);
        }
        if (!report.unmatched.empty()) {
            for (const std::string& pattern : report.unmatched)
                ReportError(Error(archive, pattern, _(kNoEntryMatches)).what());
            throw AlreadyReported{};
        }
        if (!arguments.quiet)
            for (const std::string& name : report.removed)
                // TRANSLATORS: said of an entry that kom delete removed: "kom: data.kom: a.xml: deleted".
                ReportError(Error(archive, name, _("deleted")).what());
    });
}

int RunRename(const Arguments& arguments)
{
    return ForEachOperand(ArchiveOnly(arguments), [&](const std::string& operand) {
        const std::filesystem::path archive = ArchiveOperand(operand);
        {
            ProgressLine progress("rename " + operand, !arguments.quiet);
            RenameKom(archive, arguments.operands[1], arguments.operands[2],
                      WriterOptions(arguments, &progress));
        }
        if (!arguments.quiet)
            ReportError(
                Error(archive, arguments.operands[1], Fill(_("renamed to {0}"), {arguments.operands[2]})).what());
    });
}

} // namespace kom::cli
