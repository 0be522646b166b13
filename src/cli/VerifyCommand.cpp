#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "ops/VerifyKom.h"
#include "platform/Error.h"
#include "platform/Utf8Path.h"

#include <iostream>

namespace kom::cli {

int RunVerify(const Arguments& arguments)
{
    int status = 0;
    for (const std::string& operand : arguments.operands) {
        if (InterruptRequested())
            break;
        try {
            ProgressLine progress("verify " + operand, !arguments.quiet);
            const VerifyReport report =
                VerifyKom(PathFromUtf8(operand), {arguments.threads, &progress, &InterruptRequested()});
            for (const Problem& problem : report.problems)
                std::cout << operand << ": " << (problem.entry.empty() ? "" : problem.entry + ": ") << problem.what
                          << '\n';
            if (report.problems.empty())
                std::cout << operand << ": OK, " << report.entries << (report.entries == 1 ? " entry, " : " entries, ")
                          << report.decodedBytes << " bytes\n";
            else
                status = 1;
        } catch (const Error& error) {
            ReportError(error.what());
            status = 1;
        }
    }
    std::cout << std::flush;
    return InterruptRequested() ? kInterruptedStatus : status;
}

} // namespace kom::cli
