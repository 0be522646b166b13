#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "platform/Error.h"

namespace kom::cli {

int ForEachOperand(const Arguments& arguments, const std::function<void(const std::string& operand)>& run)
{
    int status = 0;
    for (const std::string& operand : arguments.operands) {
        if (InterruptRequested())
            return kInterruptedStatus;
        try {
            run(operand);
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
