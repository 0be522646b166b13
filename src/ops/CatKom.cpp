#include "ops/CatKom.h"

#include "format/EntryDecoder.h"
#include "ops/NamePattern.h"
#include "ops/OpenArchive.h"
#include "platform/Error.h"

namespace kom {

namespace {

class StoppableSink final : public ByteSink {
public:
    StoppableSink(ByteSink& out, const OperationOptions& options, const std::filesystem::path& archive)
        : out_(out), options_(options), archive_(archive) {}
    void Write(const void* data, std::size_t size) override
    {
        ThrowIfStopped(options_, archive_);
        out_.Write(data, size);
    }

private:
    ByteSink& out_;
    const OperationOptions& options_;
    const std::filesystem::path& archive_;
};

} // namespace

void CatKom(const std::filesystem::path& archivePath, const std::vector<std::string>& names, ByteSink& out,
            const OperationOptions& options)
{
    const OpenedArchive archive = OpenArchive(archivePath);
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    std::vector<const IndexedEntry*> chosen;
    for (const std::string& name : names) {
        const IndexedEntry* found = nullptr;
        for (const IndexedEntry& entry : entries)
            if (SameName(entry.name, name))
                found = &entry;
        if (!found)
            throw Error(archivePath, name, "no entry of this name");
        chosen.push_back(found);
    }
    StoppableSink sink(out, options, archivePath);
    for (const IndexedEntry* entry : chosen) {
        try {
            DecodeEntry(archive.file, entry->Span(), sink);
        } catch (const FormatError& error) {
            throw Error(archivePath, std::string(entry->name), error.what());
        }
    }
}

} // namespace kom
