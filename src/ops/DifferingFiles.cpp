#include "ops/DifferingFiles.h"

#include "format/EntryComparison.h"
#include "format/EntryName.h"
#include "ops/NamePattern.h"
#include "ops/OpenArchive.h"
#include "ops/OrderedPipeline.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <unordered_map>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Names that the file system takes for the same file.
std::string FileSystemKey(std::string_view name)
{
    return kNamesIgnoreCase ? AsciiLower(name) : std::string(name);
}

// Whether the file at target holds other bytes than the entry decodes to.
bool Differs(const OpenedArchive& archive, const IndexedEntry& entry, const fs::path& target)
{
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (error || !fs::is_regular_file(status))
        return false;   // nothing there that a file could replace
    if (const std::uintmax_t size = fs::file_size(target, error);
        !error && entry.sizeHint >= 0 && size != static_cast<std::uintmax_t>(entry.sizeHint))
        return true;
    try {
        const File file = File::OpenRead(target);
        return !SameContent(archive.file, entry.Span(), file).has_value();
    } catch (const Error&) {
        return true;    // what cannot be read cannot be shown to be the same
    }
}

} // namespace

std::vector<std::string> DifferingFiles(const ExtractRequest& request, const OperationOptions& options)
{
    std::vector<std::string> differing;
    std::error_code noFolder;
    if (request.keepExisting || !fs::is_directory(request.outputFolder, noFolder))
        return differing;

    const OpenedArchive archive = OpenArchive(request.archive);
    const std::vector<IndexedEntry>& entries = archive.index.entries;

    // The entries that would be written: chosen, the last of those that
    // share a name, and with a name the system can hold.
    std::unordered_map<std::string, std::size_t> lastWithName;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bool take = request.patterns.empty();
        for (const std::string& pattern : request.patterns)
            take = take || MatchesPattern(pattern, entries[i].name);
        if (take && !(kNamesIgnoreCase && WindowsNameProblem(entries[i].name)))
            lastWithName[FileSystemKey(entries[i].name)] = i;
    }
    std::vector<std::size_t> written;
    for (const auto& [key, i] : lastWithName)
        written.push_back(i);
    std::sort(written.begin(), written.end());

    RunOrdered<bool>(
        written.size(), ThreadCount(options),
        LargestFirst(written.size(), [&](std::size_t k) { return entries[written[k]].compressedSize; }),
        [&](std::size_t k, const std::atomic<bool>&) {
            const IndexedEntry& entry = entries[written[k]];
            const fs::path target = request.outputFolder / PathFromUtf8(entry.name);
            std::error_code ignored;
            if (fs::equivalent(target, request.archive, ignored))
                return false;   // never written over
            ThrowIfStopped(options, request.archive);
            return Differs(archive, entry, target);
        },
        [&](std::size_t k, bool differs) {
            ThrowIfStopped(options, request.archive);
            if (differs)
                differing.emplace_back(entries[written[k]].name);
        });
    return differing;
}

} // namespace kom
