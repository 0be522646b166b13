/*
 * Finds the files an extract would replace with other content. DifferingFiles narrows the chosen
 * entries to those that own their file and has CompareExisting judge each against what lies at its
 * target. Only the verdict Differs puts a name in the list; missing, equal and damaged ones are
 * passed over.
 */
#include "ops/DifferingFiles.h"

#include "format/EntryComparison.h"
#include "ops/ExtractChoice.h"
#include "ops/OpenArchive.h"
#include "ops/OrderedPipeline.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Utf8Path.h"

namespace kom {

namespace fs = std::filesystem;

ExistingFile CompareExisting(const ByteSource& archive, const IndexedEntry& entry, const fs::path& target)
{
    if (!NameInUse(target))
        return ExistingFile::None;
    try {
        const File file = File::OpenRead(target);
        // A negative sizeHint states no size and leaves the decision to the content. With a hint
        // of 100, a file of 120 bytes differs at once.
        if (entry.sizeHint >= 0 && static_cast<std::uint64_t>(entry.sizeHint) != file.Size())
            return ExistingFile::Differs;
        const ContentComparison compared = SameContent(archive, entry.Span(), file);
        return compared.sameCrc ? ExistingFile::Same : compared.damage ? ExistingFile::Damaged : ExistingFile::Differs;
    } catch (const Error&) {
        // An Error from anywhere in the block ends here, so one file that cannot be opened does
        // not stop the whole listing.
        return ExistingFile::Differs;
    }
}

std::vector<std::string> DifferingFiles(const ExtractRequest& request, const OperationOptions& options)
{
    const OpenedArchive archive = OpenArchive(request.archive, EntriesPastEnd::Kept);
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    // Asked only after the archive is open, so that a bad archive throws even when there is no
    // folder.
    if (!IsFolder(request.outputFolder))
        return {};
    const ExtractChoice choice = ChooseEntries(entries, request.patterns, request.ignoreCase);
    const std::vector<std::size_t> owners =
        FileOwners(entries, choice.chosen, request.mergesCase(request.outputFolder));

    // The files that would be written: one entry each.
    std::vector<std::size_t> writers;
    // For chosen {2, 5} with owners {5, 5}, both entries lead to one file and only 5 becomes a
    // writer.
    for (std::size_t k = 0; k < choice.chosen.size(); ++k)
        if (owners[k] == choice.chosen[k])
            writers.push_back(choice.chosen[k]);

    std::vector<std::string> differing;
    RunOrdered<bool>(
        writers.size(), ThreadCount(options),
        LargestFirst(writers.size(), [&](std::size_t k) { return entries[writers[k]].compressedSize; }),
        [&](std::size_t k, const std::atomic<bool>&) {
            ThrowIfStopped(options, request.archive);
            const IndexedEntry& entry = entries[writers[k]];
            const fs::path target = request.outputFolder / PathFromUtf8(entry.name);
            // An entry that extract would not write replaces nothing, so its target is not
            // compared.
            if (WhyNotWritten(archive.index, entry, target, request.archive))
                return false;
            return CompareExisting(archive.file, entry, target) == ExistingFile::Differs;
        },
        [&](std::size_t k, bool differs) {
            ThrowIfStopped(options, request.archive);
            if (differs)
                differing.emplace_back(entries[writers[k]].name);
        });
    return differing;
}

} // namespace kom
