#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "ops/UnpackKom.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"

namespace kom::cli {

int RunUnpack(const Arguments& arguments)
{
    // Every name is checked before any archive is touched.
    for (const std::string& operand : arguments.operands)
        if (!IsArchiveName(LastPart(PathFromUtf8(operand))))
            throw UsageError(operand + ": not an archive name (it must end in .kom)");

    return ForEachOperand(arguments, [&](const std::string& operand) {
        const SplitName split = SplitPath(ArchiveOperand(operand));
        ProgressLine progress("unpack " + operand, !arguments.quiet);
        UnpackKom(split.folder, split.name, {arguments.threads, &progress, &InterruptRequested()});
    });
}

} // namespace kom::cli
