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
    for (const std::string& operand : arguments.operands)
        if (SplitPath(PathFromUtf8(operand)).name.empty())
            throw UsageError(operand + ": a root folder has no name to give its archive");

    return ForEachOperand(arguments, [&](const std::string& operand) {
        const std::filesystem::path path = PathFromUtf8(operand);
        if (!IsFolder(path))
            throw Error(path, "cannot pack: not a folder");
        const SplitName split = SplitPath(path);
        ProgressLine progress("pack " + operand, !arguments.quiet);
        PackKom(split.folder, split.name, {arguments.threads, &progress, &InterruptRequested()});
    });
}

} // namespace kom::cli
