#include "ops/ExtractKom.h"


#include "format/DosTime.h"
#include "format/EntryDecoder.h"
#include "format/NumberText.h"
#include "names/EntryName.h"
#include "names/NamePattern.h"
#include "ops/DifferingFiles.h"
#include "ops/ExtractChoice.h"
#include "ops/FolderMembers.h"
#include "ops/MappedDecoding.h"
#include "ops/OpenArchive.h"
#include "ops/OrderedPipeline.h"
#include "ops/ProgressSource.h"
#include "ops/StopPolling.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"
#include "platform/Translation.h"

#include <optional>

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
    bool lost = false;       // Damaged: the data runs past the end of the file
    bool unwritable = false; // Damaged: the data is sound, the name cannot be written
    bool timeUnusable = false;
    bool differed = false;   // Written or Kept: the file that was there held other bytes
};

} // namespace

ExtractResult ExtractKom(const ExtractRequest& request, const OperationOptions& options)
{
    const OpenedArchive archive = OpenArchive(request.archive, EntriesPastEnd::Kept);
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    ExtractResult result;

    ExtractChoice choice = ChooseEntries(entries, request.patterns, request.ignoreCase);
    const std::vector<std::size_t>& chosen = choice.chosen;
    result.unmatched = std::move(choice.unmatched);
    if (chosen.empty() && !request.patterns.empty())
        return result;

    RefuseSharedFolderLink(request.outputFolder);
    CreateFolders(request.outputFolder);
    // Of chosen entries that are one file, the last one's bytes are written;
    // earlier ones are still decoded, so that damage in them is reported.
    const std::vector<std::size_t> owners = FileOwners(entries, chosen, request.mergesCase(request.outputFolder));

    std::uint64_t totalBytes = 0;
    for (const std::size_t i : chosen)
        totalBytes += static_cast<std::uint64_t>(entries[i].compressedSize);
    if (options.progress)
        options.progress->Started(chosen.size(), totalBytes);

    const unsigned threads = ThreadCount(options);
    std::uint64_t bytesDone = 0;
    std::size_t lost = 0;   // chosen entries whose data runs past the end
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
            if (std::optional<std::string> pastEnd = PastEndProblem(archive.index, entry)) {
                done.outcome = Outcome::Damaged;
                done.reason = std::move(*pastEnd);
                done.lost = true;
                return done;
            }
            const fs::path target = request.outputFolder / PathFromUtf8(entry.name);
            try {
                if (owners[k] != chosen[k]) {
                    NullSink discard;
                    StopPollingSink decoded(discard, options, request.archive);
                    DecodeEntry(source, entry.Span(), decoded);
                    done.outcome = Outcome::Discarded;
                    return done;
                }
                if (std::optional<std::string> why = WhyNotWritten(archive.index, entry, target, request.archive)) {
                    done.outcome = Outcome::Damaged;
                    done.unwritable = true;
                    done.reason = std::move(*why);
                    return done;
                }
                const ExistingFile existing = CompareExisting(archive.file, entry, target);
                done.differed = existing == ExistingFile::Differs;
                if (request.keepExisting && existing != ExistingFile::None) {
                    done.outcome = Outcome::Kept;
                    return done;
                }
                TempFile output = TempFile::Create(request.outputFolder, "kom-unpack", target);
                if (DecodeIntoMappedFile(archive.file, entry.Span(), output.file())) {
                    // One call decoded it, deaf to a stop request meanwhile
                    // (about a second per gigabyte): seen right after it.
                    source.Finish(entry.Span().compressedSize);
                    if (cancelled)
                        throw Error(output.file().path(), "cancelled"); // never seen, as in FileSink
                    ThrowIfStopped(options, output.file().path());
                } else {
                    FileSink sink(output.file(), options, cancelled);
                    DecodeEntry(source, entry.Span(), sink);
                }
                if (request.setTimes) {
                    if (const std::optional<LocalDateTime> time = TimeOf(entry.record.fileTime))
                        output.file().SetLastWriteTime(FromLocalTime(*time));
                    else
                        done.timeUnusable = true;
                }
                output.Finish();
                // Not while the caller holds the gate; a stop meanwhile
                // ends the operation, this file uncommitted.
                const CommitGate::Passage passage = EnterCommit(options, request.archive);
                // Only the name is at stake from here: a name the file
                // system refuses, or a folder in the way, costs this entry
                // and no other.
                try {
                    if (request.keepExisting) {
                        if (!output.CommitAsNew(target, TempFile::FolderSync::ByCaller)) {
                            // The file appeared meanwhile: it stays.
                            done.outcome = Outcome::Kept;
                            done.differed = CompareExisting(archive.file, entry, target) == ExistingFile::Differs;
                        }
                    } else {
                        output.CommitAs(target, TempFile::FolderSync::ByCaller);
                    }
                } catch (const Error& error) {
                    done.outcome = Outcome::Damaged;
                    done.unwritable = true;
                    done.reason = error.reason();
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
            case Outcome::Written:
                ++result.written;
                if (done.differed)
                    result.replaced.emplace_back(entry.name);
                // Pack and update read this file as they read it in any folder.
                if (SameName(entry.name, kIgnoreFileName))
                    // TRANSLATORS: {0} is the name of the file of patterns (.komignore).
                    result.warnings.push_back({std::string(entry.name),
                                               Fill(_("written as the folder's {0} file: it will steer what pack and "
                                                      "update store from this folder; remove it unless you mean it to"),
                                                    {kIgnoreFileName})});
                break;
            case Outcome::Discarded:
                result.warnings.push_back(
                    {std::string(entry.name), Fill(_("not written: its name is the same file as {0} in this folder"),
                                                   {entries[owners[k]].name})});
                break;
            case Outcome::Kept:
                if (done.differed)
                    result.kept.emplace_back(entry.name);
                break;
            case Outcome::Damaged:
                result.damaged.push_back({std::string(entry.name), done.reason, done.lost, done.unwritable});
                lost += done.lost ? 1 : 0;
                break;
            }
            if (done.timeUnusable)
                // TRANSLATORS: FileTime is the name of the table's attribute and stays as it is.
                result.warnings.push_back(
                    {std::string(entry.name),
                     Fill(_("FileTime \"{0}\" names no date and time; the file has the time it was written"),
                          {entry.record.fileTime.value_or("")})});
            bytesDone += static_cast<std::uint64_t>(entry.compressedSize);
            if (options.progress)
                options.progress->Advanced(k + 1, bytesDone);
        });
    // Once for every file renamed into the folder: each is there after a
    // power failure once the operation says it is written.
    if (result.written > 0)
        SyncFolder(request.outputFolder);
    if (lost > 0)
        result.cutOff = CutOff{archive.index.archiveSize, archive.index.dataEnd, lost};
    return result;
}

} // namespace kom
