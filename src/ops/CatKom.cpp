/*
 * Decodes chosen entries of one archive into the caller's sink. The operands are resolved against
 * the table's names, earlier entries of a shared name are dropped, and the rest are checked to lie
 * inside the file, all before the first byte goes out. Only then are they decoded one after
 * another through StoppableSink, which looks for a stop request at each write.
 */
#include "ops/CatKom.h"

#include "format/EntryDecoder.h"
#include "names/NamePattern.h"
#include "ops/OpenArchive.h"
#include "platform/Error.h"
#include "platform/Translation.h"

#include <optional>
#include <unordered_map>

namespace kom {

namespace {

// Keeps references only, so the sink, options and path it is given must outlive it.
class StoppableSink final : public ByteSink {
public:
    StoppableSink(ByteSink& out, const OperationOptions& options, const std::filesystem::path& archive)
        : out_(out), options_(options), archive_(archive) {}
    void Write(const void* data, std::size_t size) override
    {
        // A stop throws before this piece reaches out_; pieces passed on earlier stay written.
        ThrowIfStopped(options_, archive_);
        out_.Write(data, size);
    }

private:
    ByteSink& out_;
    const OperationOptions& options_;
    const std::filesystem::path& archive_;
};

} // namespace

void CatKom(const std::filesystem::path& archivePath, const std::vector<std::string>& operands, ByteSink& out,
            const OperationOptions& options, bool ignoreCase)
{
    // Of a cut-off archive, the entries that lie wholly inside the file are
    // read as from any other.
    const OpenedArchive archive = OpenArchive(archivePath, EntriesPastEnd::Kept);
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const IndexedEntry& entry : entries)
        names.push_back(entry.name);
    const NameSelection selection = SelectNames(operands, names, ignoreCase);
    if (!selection.unmatched.empty()) {
        // With three unmatched operands the error names the first and counts 2 more; with one,
        // others is 0 and the plain message is used.
        const std::size_t others = selection.unmatched.size() - 1;
        throw Error(archivePath, selection.unmatched.front(),
                    others ? Fill(Plural("no entry matches this name or pattern (nor {0} more of the names given)",
                                         "no entry matches this name or pattern (nor {0} more of the names given)",
                                         others),
                                  {std::to_string(others)})
                           : std::string(_(kNoEntryMatches)));
    }
    // A later entry overwrites an earlier one: if entries 2 and 5 are chosen and share a name, the
    // map ends at 5 and the loop below drops 2. This relies on chosen being in table order.
    std::unordered_map<std::string_view, const IndexedEntry*> lastWithName;
    for (const std::size_t i : selection.chosen)
        lastWithName[entries[i].name] = &entries[i];
    std::vector<const IndexedEntry*> written;
    for (const std::size_t i : selection.chosen)
        if (lastWithName.at(entries[i].name) == &entries[i])
            written.push_back(&entries[i]);
    // An entry lost to a cut-off end is named before anything is written.
    for (const IndexedEntry* entry : written)
        if (const std::optional<std::string> pastEnd = PastEndProblem(archive.index, *entry))
            throw Error(archivePath, std::string(entry->name), *pastEnd);
    StoppableSink sink(out, options, archivePath);
    for (const IndexedEntry* entry : written) {
        try {
            DecodeEntry(archive.file, entry->Span(), sink);
        } catch (const FormatError& error) {
            throw Error(archivePath, std::string(entry->name), error.what());
        }
    }
}

} // namespace kom
