#include "ops/ExtractKom.h"

#include "format/DosTime.h"
#include "format/EntryDecoder.h"
#include "format/EntryName.h"
#include "format/NumberText.h"
#include "ops/NamePattern.h"
#include "ops/OpenArchive.h"
#include "ops/OrderedPipeline.h"
#include "ops/StopPolling.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"

#include <optional>
#include <unordered_map>

namespace kom {

namespace fs = std::filesystem;

namespace {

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

// Reports the bytes of one entry as they are read for decoding; Finish
// reports any the decoder did not need, so each entry adds up to its size.
class ProgressSource final : public ByteSource {
public:
    ProgressSource(const ByteSource& source, ProgressObserver* progress) : source_(source), progress_(progress) {}
    std::uint64_t Size() const override { return source_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) const override
    {
        const std::size_t got = source_.ReadAt(offset, data, size);
        read_ += got;
        if (progress_)
            progress_->Worked(got);
        return got;
    }
    void Finish(std::uint64_t entrySize) const
    {
        if (progress_ && entrySize > read_)
            progress_->Worked(entrySize - read_);
        read_ = entrySize;
    }

private:
    const ByteSource& source_;
    ProgressObserver* progress_;
    mutable std::uint64_t read_ = 0;   // one entry, one thread
};

// Names that the file system takes for the same file.
std::string FileSystemKey(std::string_view name)
{
    return kNamesIgnoreCase ? AsciiLower(name) : std::string(name);
}

// The time a FileTime text names, or nullopt when it names none.
std::optional<LocalDateTime> TimeOf(const TableText& fileTime)
{
    const std::optional<std::uint32_t> packed = ParseHex(fileTime);
    if (!packed || !IsCalendarDosDateTime(*packed))
        return std::nullopt;
    return FromDosDateTime(*packed);
}

enum class Outcome { Written, Discarded, Kept, Damaged };

struct EntryResult {
    Outcome outcome = Outcome::Written;
    std::string reason;      // Damaged: why
    bool timeUnusable = false;
};

} // namespace

ExtractResult ExtractKom(const ExtractRequest& request, const OperationOptions& options)
{
    const OpenedArchive archive = OpenArchive(request.archive);
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    ExtractResult result;

    // The chosen entries, in table order, and the patterns that chose none.
    std::vector<std::size_t> chosen;
    std::vector<bool> patternUsed(request.patterns.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bool take = request.patterns.empty();
        for (std::size_t p = 0; p < request.patterns.size(); ++p)
            if (MatchesPattern(request.patterns[p], entries[i].name))
                take = patternUsed[p] = true;
        if (take)
            chosen.push_back(i);
    }
    for (std::size_t p = 0; p < request.patterns.size(); ++p)
        if (!patternUsed[p])
            result.unmatched.push_back(request.patterns[p]);
    if (chosen.empty() && !request.patterns.empty())
        return result;

    // Of chosen entries that share a name the later one wins; earlier ones
    // are still decoded, so that damage in them is reported.
    std::unordered_map<std::string, std::size_t> lastWithName;
    for (const std::size_t i : chosen)
        lastWithName[FileSystemKey(entries[i].name)] = i;

    CreateFolders(request.outputFolder);

    std::uint64_t totalBytes = 0;
    for (const std::size_t i : chosen)
        totalBytes += static_cast<std::uint64_t>(entries[i].compressedSize);
    if (options.progress)
        options.progress->Started(chosen.size(), totalBytes);

    const unsigned threads = ThreadCount(options);
    std::uint64_t bytesDone = 0;
    RunOrdered<EntryResult>(
        // Results are only outcomes: nothing waits in memory, so the
        // largest entries start first.
        chosen.size(), threads,
        LargestFirst(chosen.size(), [&](std::size_t k) { return entries[chosen[k]].compressedSize; }),
        [&](std::size_t k, const std::atomic<bool>& cancelled) {
            const IndexedEntry& entry = entries[chosen[k]];
            EntryResult done;
            // Every way out counts the entry's bytes as worked, once.
            const ProgressSource source(archive.file, options.progress);
            const struct Counted {
                const ProgressSource& source;
                std::uint64_t size;
                ~Counted() { source.Finish(size); }
            } counted{source, entry.Span().compressedSize};
            if (kNamesIgnoreCase) {
                if (const std::optional<std::string> problem = WindowsNameProblem(entry.name)) {
                    done.outcome = Outcome::Damaged;
                    done.reason = "cannot be written here: " + *problem;
                    return done;
                }
            }
            const bool last = lastWithName.at(FileSystemKey(entry.name)) == chosen[k];
            const fs::path target = request.outputFolder / PathFromUtf8(entry.name);
            std::error_code ignored;
            if (last && fs::equivalent(target, request.archive, ignored)) {
                done.outcome = Outcome::Damaged;
                done.reason = "not written: it would replace the archive being read";
                return done;
            }
            if (last && request.keepExisting && fs::exists(fs::symlink_status(target, ignored))) {
                done.outcome = Outcome::Kept;
                return done;
            }
            try {
                if (!last) {
                    NullSink discard;
                    StopPollingSink decoded(discard, options, request.archive);
                    DecodeEntry(source, entry.Span(), decoded);
                    done.outcome = Outcome::Discarded;
                    return done;
                }
                TempFile output = TempFile::Create(request.outputFolder, "kom-unpack", target);
                FileSink sink(output.file(), options, cancelled);
                DecodeEntry(source, entry.Span(), sink);
                if (request.setTimes) {
                    if (const std::optional<LocalDateTime> time = TimeOf(entry.record.fileTime))
                        output.file().SetLastWriteTime(FromLocalTime(*time));
                    else
                        done.timeUnusable = true;
                }
                if (request.keepExisting) {
                    if (!output.CommitAsNew(target))
                        done.outcome = Outcome::Kept; // the file appeared meanwhile: it stays
                } else {
                    output.CommitAs(target);
                }
            } catch (const FormatError& error) {
                done.outcome = Outcome::Damaged;
                done.reason = error.what();
            }
            return done;
        },
        [&](std::size_t k, const EntryResult& done) {
            const IndexedEntry& entry = entries[chosen[k]];
            ThrowIfStopped(options, request.archive);
            switch (done.outcome) {
            case Outcome::Written: ++result.written; break;
            case Outcome::Discarded: break;
            case Outcome::Kept: result.kept.emplace_back(entry.name); break;
            case Outcome::Damaged: result.damaged.push_back({std::string(entry.name), done.reason}); break;
            }
            if (done.timeUnusable)
                result.warnings.push_back({std::string(entry.name), "FileTime \"" + std::string(entry.record.fileTime.value_or("")) +
                                                           "\" names no date and time; the file has the time it "
                                                           "was written"});
            bytesDone += static_cast<std::uint64_t>(entry.compressedSize);
            if (options.progress)
                options.progress->Advanced(k + 1, bytesDone);
        });
    return result;
}

} // namespace kom
