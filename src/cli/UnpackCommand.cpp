#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "names/NamePattern.h"
#include "ops/ExtractKom.h"
#include "ops/UnpackKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"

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
        for (const std::string& entry : result.kept)
            ReportWarning(request.archive, entry,
                          "kept the existing file " + Utf8FromPath(request.outputFolder / PathFromUtf8(entry)) +
                              ", whose bytes differ from the entry's; not overwritten");
        for (const Problem& warning : result.warnings)
            ReportWarning(request.archive, warning.entry, warning.what);
        if (const std::size_t replaced = result.replaced.size(); replaced > 0)
            ReportWarning(request.outputFolder, "",
                          "overwrote " + (replaced == 1 ? std::string("1 file") : std::to_string(replaced) + " files") +
                              " whose bytes differed from the archive's (--keep keeps such files)");
    }
    for (const DamagedEntry& damaged : result.damaged)
        ReportError(Error(request.archive, damaged.entry, damaged.reason).what());
    for (const std::string& pattern : result.unmatched)
        ReportError(Error(request.archive, pattern, kNoEntryMatches).what());
    if (!result.damaged.empty() || !result.unmatched.empty())
        throw AlreadyReported{};
}

} // namespace

int RunUnpack(const Arguments& arguments)
{
    // Every name is checked before any archive is touched.
    for (const std::string& operand : arguments.operands)
        if (!IsArchiveName(LastPart(PathFromUtf8(operand))))
            throw UsageError(operand + ": not an archive name (it must end in .kom)");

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
