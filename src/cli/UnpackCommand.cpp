#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Interrupt.h"
#include "cli/NamedList.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "names/NamePattern.h"
#include "ops/DifferingFiles.h"
#include "ops/ExtractKom.h"
#include "ops/UnpackKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <iostream>
#include <string>

namespace kom::cli {

namespace {

enum class Answer { Overwrite, Keep, Cancel };

// Asks once, on stderr, what becomes of the files in the folder whose bytes
// differ from the entries that would replace them, naming the first few;
// reads the answer from stdin. An empty answer, or the end of the input,
// keeps them.
Answer AskAboutDiffering(const ExtractRequest& request, const std::vector<std::string>& differing)
{
    const std::size_t count = differing.size();
    std::string question =
        "kom: " + TerminalText(Fill(Plural("{0} file in {1} has other bytes than its entry in {2}:",
                                           "{0} files in {1} have other bytes than their entries in {2}:", count),
                                    {GroupedCount(count), Utf8FromPath(request.outputFolder),
                                     Utf8FromPath(request.archive.filename())})) +
        "\n";
    const std::size_t named = NamedCount(count);
    for (std::size_t i = 0; i < named; ++i)
        question += "  " + TerminalText(differing[i]) + "\n";
    if (named < count)
        question += "  " + Fill(Plural("and {0} more", "and {0} more", count - named), {GroupedCount(count - named)}) +
                    "\n";
    for (;;) {
        // TRANSLATORS: the letters o, k and c are what the user types, in every language.
        std::cerr << question << _("Overwrite them (o), keep them (k) or cancel (c)? [k] ") << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer))
            return Answer::Keep;
        answer.erase(0, answer.find_first_not_of(" \t\r"));
        answer.erase(answer.find_last_not_of(" \t\r") + 1);
        if (answer.empty() || answer == "k" || answer == "K")
            return Answer::Keep;
        if (answer == "o" || answer == "O")
            return Answer::Overwrite;
        if (answer == "c" || answer == "C")
            return Answer::Cancel;
        question.clear();
    }
}

// Writes the chosen entries and says what became of those not written.
void Extract(const Arguments& arguments, const std::string& operand, ExtractRequest request)
{
    request.setTimes = arguments.times;
    request.keepExisting = arguments.keep;
    // A person at a terminal is asked before files that differ are
    // overwritten; scripts and pipes get what they always got.
    if (!arguments.keep && !arguments.overwrite && StdinIsTerminal() && StderrIsTerminal()) {
        const std::vector<std::string> differing =
            DifferingFiles(request, {arguments.threads, nullptr, &InterruptRequested()});
        if (!differing.empty()) {
            switch (AskAboutDiffering(request, differing)) {
            case Answer::Overwrite: break;
            case Answer::Keep: request.keepExisting = true; break;
            case Answer::Cancel:
                ReportError(Error(request.archive, _("cancelled; nothing was written")).what());
                throw AlreadyReported{};
            }
        }
    }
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
    if (arguments.keep && arguments.overwrite)
        throw UsageError(_("-k and --overwrite say the opposite: give one"));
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
    if (arguments.keep && arguments.overwrite)
        throw UsageError(_("-k and --overwrite say the opposite: give one"));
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
