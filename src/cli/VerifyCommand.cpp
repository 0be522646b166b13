/*
 * Verifies each archive named and tells the outcome as one JSON object per operand or as lines of
 * text. VerifyKom's report is judged first, with --strict counting warnings as failures, and the
 * verdict is then printed in either form. Failed archives are remembered across operands, because
 * a bad archive is a finding here and not an exception, and they turn the exit status to 1 at the
 * end.
 */
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "ops/VerifyKom.h"
#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>

namespace kom::cli {

namespace {

// errors: each also says whether its entry was lost to a cut-off end.
std::string JsonProblems(const std::vector<Problem>& problems, bool errors)
{
    std::string text = "[";
    // The comma goes before each item but the first, so no problems give [] and the list never
    // ends in a comma.
    for (std::size_t i = 0; i < problems.size(); ++i)
        text += (i ? ", " : "") + std::string("{\"entry\": ") + JsonString(problems[i].entry) +
                ", \"reason\": " + JsonString(problems[i].what) +
                (errors ? std::string(", \"cut\": ") + (problems[i].lost ? "true" : "false") : std::string()) + "}";
    return text + "]";
}

} // namespace

int RunVerify(const Arguments& arguments)
{
    bool failed = false;
    const int status = ForEachOperand(arguments, [&](const std::string& operand) {
        VerifyReport report;
        std::filesystem::path path;
        try {
            path = ArchiveOperand(operand);
            // Lives in the try block, so it is destroyed before the handler or the code below
            // reports anything.
            ProgressLine progress("verify " + operand, !arguments.quiet);
            // -v lists every problem; else the first kMostProblemsListed, and a count.
            report = VerifyKom(path, {arguments.threads, &progress, &InterruptRequested()},
                               arguments.verbose ? SIZE_MAX : kMostProblemsListed);
        } catch (const Error& error) {
            // With --json every operand has its object, also one that could
            // not be opened; an interrupt ends the run without one.
            if (!arguments.json || InterruptRequested())
                throw;
            ReportError(error.what());
            // The assignment from VerifyKom did not happen, so this is the one problem in the
            // report. It makes ok false and fills "errors"; path may still be empty, which does no
            // harm as the JSON names the operand.
            report.problems.push_back({error.entry(), error.what()});
        }
        // Two warnings and no problems are OK without --strict and a failure with it.
        const bool ok = report.problems.empty() && (!arguments.strict || report.warnings.empty());
        failed = failed || !ok;
        if (arguments.json) {
            std::ostringstream out;
            out << "{\"archive\": " << JsonString(operand) << ", \"ok\": " << (ok ? "true" : "false")
                << ", \"entries\": " << report.entries << ", \"decodedBytes\": " << report.decodedBytes
                << ", \"errors\": " << JsonProblems(report.problems, true)
                << ", \"warnings\": " << JsonProblems(report.warnings, false) << "}\n";
            std::cout << out.str() << std::flush;
            // Everything below is text for people; with --json, standard output gets the object
            // alone.
            return;
        }
        // Entries lost to the cut-off are held back for ReportCutOff, while other problems are
        // reported at once.
        std::vector<DamagedEntry> lost;
        for (const Problem& problem : report.problems)
            if (problem.lost)
                lost.push_back({problem.entry, problem.what, true});
            else
                ReportError(Error(path, problem.entry, problem.what).what());
        // Under --strict warnings decide the verdict, so -q does not hide them.
        if (!arguments.quiet || arguments.strict)
            for (const Problem& warning : report.warnings)
                ReportWarning(path, warning.entry, warning.what);
        if (report.cutOff)
            ReportCutOff(path, *report.cutOff, lost, arguments.verbose);
        // The number of sound entries cannot fall below zero: 10 entries with 3 damaged leave 7,
        // while 2 with 5 damaged leave 0.
        if (!report.cutOff)
            ReportDamagedCount(path, report.damagedEntries,
                               report.entries - std::min(report.entries, report.damagedEntries), false);
        // Said with -q too.
        if (ok)
            // TRANSLATORS: {0} is the archive, {1} "3 entries" and {2} "1200 bytes", each said by its own message.
            std::cout << Fill(_("{0}: OK, {1}, {2}"),
                              {TerminalText(operand),
                               Fill(Plural("{0} entry", "{0} entries", report.entries), {std::to_string(report.entries)}),
                               Fill(Plural("{0} byte", "{0} bytes", report.decodedBytes),
                                    {std::to_string(report.decodedBytes)})})
                      << std::endl;
    });
    // A status other than 0 from the loop is kept; 0 becomes 1 when an archive failed.
    return status == 0 && failed ? 1 : status;
}

} // namespace kom::cli
