/*
 * Runs a callback on each operand and folds the exceptions it throws into one exit status, so that
 * a failed operand does not keep the next from running.
 */
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "ops/DamagedEntries.h"
#include "platform/Error.h"

namespace kom::cli {

int ForEachOperand(const Arguments& arguments, const std::function<void(const std::string& operand)>& run)
{
    int status = 0;
    for (const std::string& operand : arguments.operands) {
        // Looked at only before an operand, so an interrupt during a last one that still succeeds
        // leaves the status as it is.
        if (InterruptRequested())
            return kInterruptedStatus;
        try {
            run(operand);
        } catch (const AlreadyReported&) {
            status = 1;
        } catch (const DamagedEntriesError& error) {
            for (const DamagedEntry& damaged : error.damaged())
                ReportError(Error(error.path(), damaged.entry, damaged.reason).what());
            status = 1;
        } catch (const Error& error) {
            ReportError(error.what());
            if (InterruptRequested())
                return kInterruptedStatus;
            status = 1;
        }
    }
    return status;
}

} // namespace kom::cli
