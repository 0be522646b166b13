#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "ops/PackKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

namespace kom::cli {

namespace {

// Pack keeps nothing but the folder's files: says so when the archive it
// replaced held entries that are gone now.
void ReportLeftOut(const PackResult& packed, const std::string& folderOperand)
{
    if (packed.entriesLeftOut == 0)
        return;
    const std::size_t count = packed.entriesLeftOut;
    ReportError(Error(packed.archive,
                      Fill(Plural("{0} entry had no file in {1} and is no longer in it (kom update keeps such entries)",
                                  "{0} entries had no file in {1} and are no longer in it (kom update keeps such "
                                  "entries)",
                                  count),
                           {GroupedCount(count), folderOperand}))
                    .what());
}

} // namespace

int RunPack(const Arguments& arguments)
{
    if (!arguments.output.empty() && arguments.operands.size() > 1)
        throw UsageError(_("pack -o takes exactly one folder"));
    for (const std::string& operand : arguments.operands) {
        if (operand.empty())
            throw UsageError(_("an empty operand names no folder"));
        // A root ("/", "C:\\"); "C:" alone is the current folder of drive C,
        // named as any other current folder is.
        const std::filesystem::path path = PathFromUtf8(operand);
        if (arguments.output.empty() && path.has_root_directory() && !path.has_relative_path())
            throw UsageError(Fill(_("{0}: a root folder has no name to give its archive"), {operand}));
    }

    return ForEachOperand(arguments, [&](const std::string& operand) {
        const std::filesystem::path path = PathFromUtf8(operand);
        if (!IsFolder(path))
            throw Error(path, NameInUse(path) ? _("cannot pack: not a folder") : _("no such folder"));
        PackResult packed;
        {
            ProgressLine progress("pack " + operand, !arguments.quiet);
            const OperationOptions options = WriterOptions(arguments, &progress);
            if (!arguments.output.empty()) {
                // As typed: the target check sees a trailing separator.
                packed = PackKomTo(path, PathFromUtf8(arguments.output), options);
            } else {
                // "." and ".." take their name and place from the folder's real path.
                const SplitName split = SplitPath(path);
                if (split.name.empty())
                    throw Error(path, _("cannot pack: a root folder has no name to give its archive"));
                packed = PackKom(split.folder, split.name, options);
            }
        }
        if (!arguments.quiet)
            ReportLeftOut(packed, operand);
    });
}

} // namespace kom::cli
