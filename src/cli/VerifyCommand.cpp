#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "ops/VerifyKom.h"
#include "platform/Error.h"
#include "platform/Utf8Path.h"

#include <iostream>

namespace kom::cli {

int RunVerify(const Arguments& arguments)
{
    bool problems = false;
    const int status = ForEachOperand(arguments, [&](const std::string& operand) {
        ProgressLine progress("verify " + operand, !arguments.quiet);
        const VerifyReport report =
            VerifyKom(ArchiveOperand(operand), {arguments.threads, &progress, &InterruptRequested()});
        progress.Finish();
        for (const Problem& problem : report.problems)
            std::cout << TerminalText(operand + ": " + (problem.entry.empty() ? "" : problem.entry + ": ") +
                                      problem.what)
                      << '\n';
        if (report.problems.empty())
            std::cout << TerminalText(operand) << ": OK, " << report.entries
                      << (report.entries == 1 ? " entry, " : " entries, ") << report.decodedBytes << " bytes\n";
        problems = problems || !report.problems.empty();
        std::cout << std::flush;
    });
    return status == 0 && problems ? 1 : status;
}

} // namespace kom::cli
