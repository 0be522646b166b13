#include "ops/ArchiveEdit.h"

#include "format/ArchiveHeader.h"
#include "format/Checksum.h"
#include "format/EntryComparison.h"
#include "format/NumberText.h"
#include "ops/ArchiveAssembly.h"
#include "ops/MemberCompression.h"
#include "ops/OrderedPipeline.h"
#include "ops/StopPolling.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/SpillFile.h"
#include "platform/TempFile.h"

#include <algorithm>

namespace kom {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> Kept(const TableText& text)
{
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

// The stream CRC of an old entry whose file has the entry's bytes; nullopt
// when the file differs (a size other than the entry's Size differs without
// being read; for equal sizes the content decides, never the time).
std::optional<std::uint32_t> SameAsFile(const OpenedArchive& archive, const IndexedEntry& entry,
                                        const FolderMember& file, const fs::path& archivePath,
                                        const OperationOptions& options)
{
    if (entry.sizeHint != static_cast<std::int64_t>(file.size))
        return std::nullopt;
    ThrowIfStopped(options, archivePath);
    const File content = File::OpenRead(file.path);
    // Read a piece at a time as the entry decodes; each piece looks for a stop request.
    const StopPollingSource polling(content, options, archivePath);
    return SameContent(archive.file, entry.Span(), polling);
}

// The stream CRC of old entry i as its own link of the CheckSum chain
// states it (from the entry before it to this one), or, where a text of the
// link is missing or no number, as its bytes give it.
std::uint32_t KeptStreamCrc(const OpenedArchive& archive, std::size_t i, const fs::path& archivePath,
                            const OperationOptions& options)
{
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    const IndexedEntry& entry = entries[i];
    const auto length = static_cast<std::uint64_t>(entry.compressedSize);
    const std::optional<std::uint32_t> before = i == 0 ? std::optional<std::uint32_t>(0)
                                                       : ParseHex(entries[i - 1].record.checkSum);
    const std::optional<std::uint32_t> after = ParseHex(entry.record.checkSum);
    if (before && after)
        return StreamCrcBetween(*before, *after, length);
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kPiece)));
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < length;) {
        ThrowIfStopped(options, archivePath);
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kPiece));
        if (archive.file.ReadAt(entry.offset + done, buffer.data(), piece) != piece)
            throw Error(archivePath, std::string(entry.name), "cannot read: the archive ended early");
        crc = StreamCrc(crc, buffer.data(), piece);
        done += piece;
    }
    return crc;
}

// A planned entry's outcome: the old entry's stream CRC when its bytes are
// kept, else the file compressed.
struct Outcome {
    std::optional<std::uint32_t> keptCrc;
    std::optional<CompressedMember> compressed;
};

std::uint64_t FileBytes(const std::vector<PlannedEntry>& plan)
{
    std::uint64_t total = 0;
    for (const PlannedEntry& planned : plan)
        total += planned.file ? planned.file->size : 0;
    return total;
}

} // namespace

std::vector<EditOutcome> PreviewEdit(const OpenedArchive& archive, const fs::path& archivePath,
                                     const std::vector<PlannedEntry>& plan, const OperationOptions& options)
{
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    std::vector<EditOutcome> outcomes;
    outcomes.reserve(plan.size());
    if (options.progress)
        options.progress->Started(plan.size(), FileBytes(plan));
    std::uint64_t bytesDone = 0;
    RunOrdered<EditOutcome>(
        // Results are only outcomes: nothing waits in memory, so the
        // largest files start first.
        plan.size(), ThreadCount(options),
        LargestFirst(plan.size(), [&](std::size_t k) { return plan[k].file ? plan[k].file->size : 0; }),
        [&](std::size_t k, const std::atomic<bool>&) {
            const PlannedEntry& planned = plan[k];
            if (!planned.entry)
                return EditOutcome::Added;
            if (!planned.file || SameAsFile(archive, entries[*planned.entry], *planned.file, archivePath, options))
                return EditOutcome::Kept;
            return EditOutcome::Replaced;
        },
        [&](std::size_t k, const EditOutcome& outcome) {
            ThrowIfStopped(options, archivePath);
            outcomes.push_back(outcome);
            bytesDone += plan[k].file ? plan[k].file->size : 0;
            if (options.progress)
                options.progress->Advanced(k + 1, bytesDone);
        });
    return outcomes;
}

EditResult ApplyEdit(OpenedArchive& archive, const HeldArchive& held, const std::vector<PlannedEntry>& plan,
                     const OperationOptions& options)
{
    const fs::path& archivePath = held.target.path;
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    if (options.progress)
        options.progress->Started(plan.size(), FileBytes(plan));

    EditResult result;
    std::optional<TempFile> data;   // the streams compressed here, made when the first one is
    std::uint64_t dataSize = 0;
    std::vector<DataPiece> pieces;
    std::vector<TableEntry> table;
    std::uint64_t archiveSize = header::kSize;
    std::uint64_t bytesIn = 0;
    std::uint32_t reg = 0;
    // Stays true while every entry is kept as it lies, in its place, under
    // its name, CheckSum text included.
    bool unchanged = plan.size() == entries.size() && archive.index.header.entryCount == entries.size() &&
                     archive.index.dataEnd == archive.index.archiveSize;

    const unsigned threads = ThreadCount(options);
    SpillFile spill(archivePath.parent_path(), "kom-pack", archivePath);
    PieceWorkers pieceWorkers(threads);
    const auto sizeOf = [&](std::size_t k) { return plan[k].file ? plan[k].file->size : 0; };
    RunOrdered<Outcome>(
        plan.size(), threads, CompressionSchedule(plan.size(), sizeOf, threads),
        [&](const OrderedJob& job) {
            const PlannedEntry& planned = plan[job.index];
            Outcome outcome;
            if (planned.entry && !planned.file)
                outcome.keptCrc = KeptStreamCrc(archive, *planned.entry, archivePath, options);
            else if (planned.entry)
                outcome.keptCrc = SameAsFile(archive, entries[*planned.entry], *planned.file, archivePath, options);
            if (!outcome.keptCrc)
                outcome.compressed.emplace(
                    CompressMember(*planned.file, job.inMemory, spill, archivePath, options, job.cancelled,
                                  pieceWorkers));
            return outcome;
        },
        [&](std::size_t k, Outcome& outcome) {
            ThrowIfStopped(options, archivePath);
            const PlannedEntry& planned = plan[k];
            TableEntry written;
            written.name = planned.name;
            std::uint64_t length = 0;
            if (outcome.keptCrc) {
                const IndexedEntry& entry = entries[*planned.entry];
                length = static_cast<std::uint64_t>(entry.compressedSize);
                pieces.push_back({&archive.file, entry.offset, length});
                reg = ChecksumChain(reg, *outcome.keptCrc, length);
                written.size = static_cast<std::int32_t>(entry.sizeHint);
                written.compressedSize = entry.compressedSize;
                written.sizeText = Kept(entry.record.size);
                written.compressedSizeText = Kept(entry.record.compressedSize);
                written.fileTimeText = Kept(entry.record.fileTime);
                if (!entry.record.fileTime)
                    written.fileTime = planned.file ? planned.file->fileTime : 0;
                unchanged = unchanged && *planned.entry == k && planned.name == entry.name &&
                            ParseHex(entry.record.checkSum) == reg && entry.record.fileTime.has_value();
                result.outcomes.push_back(EditOutcome::Kept);
            } else {
                const CompressedMember& stream = *outcome.compressed;
                length = stream.size;
                ThrowIfPastLargest(archivePath, archiveSize + length);
                if (!data)
                    data.emplace(CreateDataFile(archivePath));
                stream.PlaceIn(spill, data->file(), dataSize, pieces);
                reg = ChecksumChain(reg, stream.crc, length);
                written.size = stream.inputSize;
                written.compressedSize = static_cast<std::int32_t>(length);
                written.fileTime = planned.file->fileTime;
                unchanged = false;
                result.outcomes.push_back(planned.entry ? EditOutcome::Replaced : EditOutcome::Added);
            }
            archiveSize += length;
            ThrowIfPastLargest(archivePath, archiveSize);
            written.checkSum = reg;
            table.push_back(std::move(written));
            bytesIn += planned.file ? planned.file->size : 0;
            if (options.progress)
                options.progress->Advanced(k + 1, bytesIn);
        });

    if (unchanged)
        return result;
    TempFile edited = AssembleArchive(archivePath, table, pieces, options);
    ThrowIfStopped(options, archivePath);
    {
        // Nothing reads the previous archive any more: Windows replaces
        // only a file that nobody holds open.
        const File closing = std::move(archive.file);
    }
    ReplaceArchive(edited, held, options);
    result.rewritten = true;
    return result;
}

} // namespace kom
