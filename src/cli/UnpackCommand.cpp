#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "names/NamePattern.h"
#include "ops/ExtractKom.h"
#include "ops/UnpackKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <algorithm>

namespace kom::cli {

namespace {

// Writes the chosen entries and says what became of those not written.
void Extract(const Arguments& arguments, const std::string& operand, ExtractRequest request)
{
    request.setTimes = arguments.times;
    request.keepExisting = arguments.keep;
    ExtractResult result;
    {
        ProgressLine progress(std::string(arguments.command) + " " + operand, !arguments.quiet);
        result = ExtractKom(request, {arguments.threads, &progress, &InterruptRequested()});
    }
    if (!arguments.quiet) {
        const auto fileOf = [&](const std::string& entry) {
            return Utf8FromPath(request.outputFolder / PathFromUtf8(entry));
        };
        ReportNamed(request.archive, result.kept.size(), arguments.verbose, [&](std::size_t i) {
            ReportWarning(request.archive, result.kept[i],
                          Fill(_("kept the existing file {0}, whose bytes differ from the entry's; not overwritten"),
                               {fileOf(result.kept[i])}));
        });
        for (const Problem& warning : result.warnings)
            ReportWarning(request.archive, warning.entry, warning.what);
        ReportNamed(request.archive, result.replaced.size(), arguments.verbose, [&](std::size_t i) {
            ReportWarning(request.archive, result.replaced[i],
                          Fill(_("overwrote {0}, whose bytes differed from the entry's"), {fileOf(result.replaced[i])}));
        });
        if (const std::size_t replaced = result.replaced.size(); replaced > 0)
            ReportWarning(request.outputFolder, "",
                          Fill(Plural("overwrote {0} file whose bytes differed from the archive's (--keep keeps such "
                                      "files)",
                                      "overwrote {0} files whose bytes differed from the archive's (--keep keeps "
                                      "such files)",
                                      replaced),
                               {GroupedCount(replaced)}));
    }
    // Entries lost to a cut-off end are named last, few unless -v, and
    // summed up in one line.
    std::vector<DamagedEntry> lost;
    for (const DamagedEntry& damaged : result.damaged)
        if (damaged.lost)
            lost.push_back(damaged);
        else
            ReportError(Error(request.archive, damaged.entry, damaged.reason).what());
    for (const std::string& pattern : result.unmatched)
        ReportError(Error(request.archive, pattern, _(kNoEntryMatches)).what());
    if (result.cutOff)
        ReportCutOff(request.archive, *result.cutOff, lost, arguments.verbose);
    // The count, where every entry not written is one whose data is damaged.
    if (!result.cutOff && std::none_of(result.damaged.begin(), result.damaged.end(),
                                       [](const DamagedEntry& damaged) { return damaged.unwritable; }))
        ReportDamagedCount(request.archive, result.damaged.size(), result.written, true);
    if (!result.damaged.empty() || !result.unmatched.empty())
        throw AlreadyReported{};
}

} // namespace

int RunUnpack(const Arguments& arguments)
{
    // Every name is checked before any archive is touched.
    for (const std::string& operand : arguments.operands)
        if (!IsArchiveName(LastPart(PathFromUtf8(operand))))
            throw UsageError(Fill(_("{0}: not an archive name (it must end in .kom)"), {operand}));

    return ForEachOperand(arguments, [&](const std::string& operand) {
        const SplitName split = SplitPath(ArchiveOperand(operand));
        ExtractRequest request;
        request.archive = split.folder / split.name;
        request.outputFolder = UnpackFolderFor(split.folder, split.name);
        Extract(arguments, operand, std::move(request));
    });
}

int RunExtract(const Arguments& arguments)
{
    Arguments one = arguments;
    one.operands.resize(1); // the archive; the rest choose its entries
    return ForEachOperand(one, [&](const std::string& operand) {
        ExtractRequest request;
        request.archive = ArchiveOperand(operand);
        request.outputFolder = PathFromUtf8(arguments.output.empty() ? "." : arguments.output);
        request.patterns.assign(arguments.operands.begin() + 1, arguments.operands.end());
        request.ignoreCase = arguments.ignoreCase || kNamesIgnoreCase;
        Extract(arguments, operand, std::move(request));
    });
}

} // namespace kom::cli
