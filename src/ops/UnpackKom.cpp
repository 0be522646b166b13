#include "ops/UnpackKom.h"

#include "format/EntryDecoder.h"
#include "format/EntryName.h"
#include "ops/OpenArchive.h"
#include "ops/OrderedPipeline.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"

#include <string>
#include <unordered_map>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Drops the last `count` characters (not bytes) of UTF-8 text.
std::string DropLastCharacters(std::string text, int count)
{
    while (count-- > 0 && !text.empty()) {
        // The last character's continuation bytes, then its first byte.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty())
            text.pop_back();
    }
    return text;
}

class FileSink final : public ByteSink {
public:
    FileSink(File& file, const OperationOptions& options, const std::atomic<bool>& cancelled)
        : file_(file), options_(options), cancelled_(cancelled)
    {
    }
    void Write(const void* data, std::size_t size) override
    {
        if (cancelled_)
            throw Error(file_.path(), "cancelled"); // an earlier entry failed: this error is never seen
        ThrowIfStopped(options_, file_.path());
        file_.Write(data, size);
    }

private:
    File& file_;
    const OperationOptions& options_;
    const std::atomic<bool>& cancelled_;
};

// Names that the file system takes for the same file: on Windows letter
// case does not tell files apart.
std::string FileSystemKey(std::string_view name)
{
#ifdef _WIN32
    return AsciiLower(name);
#else
    return std::string(name);
#endif
}

} // namespace

bool IsArchiveName(const fs::path& name)
{
    const std::string text = Utf8FromPath(name);
    return text.size() >= 4 && AsciiLower(std::string_view(text).substr(text.size() - 4)) == ".kom";
}

fs::path UnpackFolderFor(const fs::path& folder, const fs::path& name)
{
    const std::string stem = DropLastCharacters(Utf8FromPath(name), 4);
    if (PlainNameProblem(stem))
        throw Error(folder / name, "cannot unpack: the archive's name leaves \"" + stem +
                                       "\" for its folder, which is not a plain folder name");
    return folder / PathFromUtf8(stem);
}

fs::path UnpackKom(const fs::path& folder, const fs::path& name, const OperationOptions& options)
{
    const fs::path archivePath = folder / name;
    const fs::path outputFolder = UnpackFolderFor(folder, name);
    const OpenedArchive archive = OpenArchive(archivePath);
    const std::vector<IndexedEntry>& entries = archive.index.entries;

    // Of entries that share a name the later one wins; earlier ones are
    // still decoded, so that damage in them is reported.
    std::unordered_map<std::string, std::size_t> lastWithName;
    for (std::size_t i = 0; i < entries.size(); ++i)
        lastWithName[FileSystemKey(entries[i].name)] = i;

    CreateFolders(outputFolder);

    std::uint64_t totalBytes = 0;
    for (const IndexedEntry& entry : entries)
        totalBytes += static_cast<std::uint64_t>(entry.compressedSize);
    if (options.progress)
        options.progress->Started(entries.size(), totalBytes);

    const unsigned threads = ThreadCount(options);
    std::uint64_t bytesDone = 0;
    RunOrdered<bool>(
        // Results are only "done" flags: nothing waits in memory.
        entries.size(), threads, LargestFirst(entries.size(), [&](std::size_t i) { return entries[i].compressedSize; }),
        [&](std::size_t i, const std::atomic<bool>& cancelled) {
            const IndexedEntry& entry = entries[i];
            const fs::path target = outputFolder / PathFromUtf8(entry.name);
            try {
                if (lastWithName.at(FileSystemKey(entry.name)) != i) {
                    NullSink discard;
                    DecodeEntry(archive.file, entry.Span(), discard);
                    return true;
                }
                TempFile output = TempFile::Create(outputFolder, "kom-unpack", target);
                FileSink sink(output.file(), options, cancelled);
                DecodeEntry(archive.file, entry.Span(), sink);
                output.CommitAs(target);
                return true;
            } catch (const FormatError& error) {
                throw Error(archivePath, std::string(entry.name), error.what());
            }
        },
        [&](std::size_t i, bool) {
            ThrowIfStopped(options, archivePath);
            bytesDone += static_cast<std::uint64_t>(entries[i].compressedSize);
            if (options.progress)
                options.progress->Advanced(i + 1, bytesDone);
        });
    return outputFolder;
}

} // namespace kom
