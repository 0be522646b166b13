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
    if (!arguments.output.empty() && arguments.operands.size() > 1)
        throw UsageError("pack -o takes exactly one folder");
    for (const std::string& operand : arguments.operands) {
        if (operand.empty())
            throw UsageError("an empty operand names no folder");
        // A root ("/", "C:\\"); "C:" alone is the current folder of drive C,
        // named as any other current folder is.
        const std::filesystem::path path = PathFromUtf8(operand);
        if (arguments.output.empty() && path.has_root_directory() && !path.has_relative_path())
            throw UsageError(operand + ": a root folder has no name to give its archive");
    }

    return ForEachOperand(arguments, [&](const std::string& operand) {
        const std::filesystem::path path = PathFromUtf8(operand);
        if (!IsFolder(path))
            throw Error(path, "cannot pack: not a folder");
        ProgressLine progress("pack " + operand, !arguments.quiet);
        const OperationOptions options{arguments.threads, &progress, &InterruptRequested(),
                                       WarningPrinter(arguments), arguments.exclude};
        if (!arguments.output.empty()) {
            // As typed: the target check sees a trailing separator.
            PackKomTo(path, PathFromUtf8(arguments.output), options);
            return;
        }
        // "." and ".." take their name and place from the folder's real path.
        const SplitName split = SplitPath(path);
        if (split.name.empty())
            throw Error(path, "cannot pack: a root folder has no name to give its archive");
        PackKom(split.folder, split.name, options);
    });
}

} // namespace kom::cli
