#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "ops/PackKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"

namespace kom::cli {

int RunPack(const Arguments& arguments)
{
    int status = 0;
    for (const std::string& operand : arguments.operands) {
        if (InterruptRequested())
            break;
        const std::filesystem::path path = PathFromUtf8(operand);
        const SplitName split = SplitPath(path);
        if (split.name.empty())
            throw UsageError(operand + ": a root folder has no name to give its archive");
        try {
            if (!IsFolder(path))
                throw Error(path, "cannot pack: not a folder");
            ProgressLine progress("pack " + operand, !arguments.quiet);
            PackKom(split.folder, split.name, {arguments.threads, &progress, &InterruptRequested()});
        } catch (const Error& error) {
            ReportError(error.what());
            status = 1;
        }
    }
    return InterruptRequested() ? kInterruptedStatus : status;
}

} // namespace kom::cli
