#include "ops/ArchiveEdit.h"

#include "format/ArchiveHeader.h"
#include "format/Checksum.h"
#include "format/EntryComparison.h"
#include "format/EntryDecoder.h"
#include "format/NumberText.h"
#include "ops/ArchiveAssembly.h"
#include "ops/ChainWalk.h"
#include "ops/MemberCompression.h"
#include "ops/OrderedPipeline.h"
#include "ops/StopPolling.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/SpillFile.h"
#include "platform/TempFile.h"
#include "platform/Translation.h"

#include <algorithm>

namespace kom {

namespace fs = std::filesystem;

namespace {

// The stream CRC of an old entry whose file has the entry's bytes; none
// when the file differs (a size other than the entry's Size differs without
// being read, and so does an entry without a Size, which is then written
// again with one; for equal sizes the content decides, never the time), and
// why, where the entry's data does not decode. Throws Error naming the file
// where it was written while it was read and its bytes matched.
ContentComparison SameAsFile(const OpenedArchive& archive, const IndexedEntry& entry,
                                        const FolderMember& file, const fs::path& archivePath,
                                        const OperationOptions& options)
{
    if (entry.sizeHint != static_cast<std::int64_t>(file.size))
        return {};
    ThrowIfStopped(options, archivePath);
    const File content = OpenMember(file);
    const FileStamp before = content.Stamp();
    // Read a piece at a time as the entry decodes; each piece looks for a stop request.
    const StopPollingSource polling(content, options, archivePath);
    ContentComparison compared = SameContent(archive.file, entry.Span(), polling);
    // Written while it was read: the bytes that matched are not all the
    // file as it is, and it is never taken for unchanged. (A file found to
    // differ is read anew when it is stored, and looked at again there.)
    if (compared.sameCrc && content.Stamp() != before)
        throw Error(file.path, _("file changed as we read it"));
    return compared;
}

// The length of old entry i's stored bytes.
std::uint64_t LengthOf(const IndexedEntry& entry)
{
    return static_cast<std::uint64_t>(entry.compressedSize);
}

// The number old entry i's CheckSum states, if it is one.
std::optional<std::uint32_t> Stated(const std::vector<IndexedEntry>& entries, std::size_t i)
{
    return ParseHex(entries[i].record.checkSum);
}

// For each planned entry kept as it lies without being compared, the
// stream CRC its link of the new chain carries (KeptLinkCrc), so that
// verify finds each such entry in the new archive as it found it in the
// old one; 0 for the others.
std::vector<std::uint32_t> KeptLinks(const OpenedArchive& archive, const std::vector<PlannedEntry>& plan,
                                     const fs::path& archivePath, const OperationOptions& options)
{
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    std::vector<std::uint32_t> links(plan.size());
    ChainWalk chain(archive.file, archive.index, archivePath, options);
    // The new archive's ChainPoint::Gap() before planned entry k: a kept
    // entry leaves the gap it left in the old archive, one written from a
    // file none.
    const auto gapBefore = [&](std::size_t k) -> std::uint32_t {
        if (k == 0 || !plan[k - 1].entry || plan[k - 1].file)
            return 0;
        return chain.Before(*plan[k - 1].entry + 1).Gap();
    };
    for (std::size_t k = 0; k < plan.size(); ++k) {
        if (!plan[k].entry || plan[k].file)
            continue;
        const std::size_t j = *plan[k].entry;
        const std::uint64_t length = LengthOf(entries[j]);
        const std::optional<std::uint32_t> stated = Stated(entries, j);
        const std::optional<std::uint32_t> from = j == 0 ? std::optional<std::uint32_t>(0) : Stated(entries, j - 1);
        // Behind the same entry as before, kept as it lay (or first as
        // before), the entry stands where it stood: the link its texts
        // state, right or wrong, keeps verify's verdict on it and on the
        // entries after it, without its bytes being read.
        const bool samePlace =
            k == 0 ? j == 0 : j > 0 && plan[k - 1].entry == j - 1 && !plan[k - 1].file;
        if (samePlace && stated && from) {
            links[k] = StreamCrcBetween(*from, *stated, length);
            continue;
        }
        const std::uint32_t crc = chain.Crc(j);
        if (from && stated && ChecksumChain(*from, crc, length) == *stated)
            links[k] = crc;   // a link that follows whatever stood before it
        else if (!stated)
            // No link to keep: the chain goes on from the bytes, wherever the register before stands.
            links[k] = KeptLinkCrc(ChainPoint{}, stated, crc, length, gapBefore(k));
        else
            links[k] = KeptLinkCrc(chain.Before(j), stated, crc, length, gapBefore(k));
    }
    return links;
}

// A planned entry's outcome: the old entry's stream CRC when its bytes are
// kept, else the file compressed.
struct Outcome {
    std::optional<std::uint32_t> keptCrc;
    std::string damage;   // of the old entry its file replaces
    std::unique_ptr<CompressedMember> compressed;   // held apart: the ordered run keeps a slot per entry
};

std::uint64_t FileBytes(const std::vector<PlannedEntry>& plan)
{
    std::uint64_t total = 0;
    for (const PlannedEntry& planned : plan)
        total += planned.file ? planned.file->size : 0;
    return total;
}

} // namespace

EditResult PreviewEdit(const OpenedArchive& archive, const fs::path& archivePath, const std::vector<PlannedEntry>& plan,
                       const OperationOptions& options)
{
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    EditResult result;
    result.outcomes.reserve(plan.size());
    result.damage.reserve(plan.size());
    if (options.progress)
        options.progress->Started(plan.size(), FileBytes(plan));
    std::uint64_t bytesDone = 0;
    struct Previewed {
        EditOutcome outcome;
        std::string damage;
    };
    RunOrdered<Previewed>(
        // Results are only outcomes: nothing waits in memory, so the
        // largest files start first.
        plan.size(), ThreadCount(options),
        LargestFirst(plan.size(), [&](std::size_t k) { return plan[k].file ? plan[k].file->size : 0; }),
        [&](std::size_t k, const std::atomic<bool>&) {
            const PlannedEntry& planned = plan[k];
            if (!planned.entry)
                return Previewed{EditOutcome::Added};
            if (!planned.file)
                return Previewed{EditOutcome::Kept};
            ContentComparison compared = SameAsFile(archive, entries[*planned.entry], *planned.file, archivePath, options);
            if (compared.sameCrc)
                return Previewed{EditOutcome::Kept};
            return Previewed{EditOutcome::Replaced, std::move(compared.damage).value_or("")};
        },
        [&](std::size_t k, const Previewed& previewed) {
            ThrowIfStopped(options, archivePath);
            result.outcomes.push_back(previewed.outcome);
            result.damage.push_back(previewed.damage);
            bytesDone += plan[k].file ? plan[k].file->size : 0;
            if (options.progress)
                options.progress->Advanced(k + 1, bytesDone);
        });
    return result;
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

    const std::vector<std::uint32_t> keptLinks = KeptLinks(archive, plan, archivePath, options);
    const unsigned threads = ThreadCount(options);
    SpillFile spill(archivePath.parent_path(), "kom-pack", archivePath);
    PieceWorkers pieceWorkers(threads);
    const auto sizeOf = [&](std::size_t k) { return plan[k].file ? plan[k].file->size : 0; };
    table.reserve(plan.size());
    const auto produce = [&](const OrderedJob& job) {
        const PlannedEntry& planned = plan[job.index];
        Outcome outcome;
        if (planned.entry && !planned.file)
            outcome.keptCrc = keptLinks[job.index];
        else if (planned.entry) {
            ContentComparison compared =
                SameAsFile(archive, entries[*planned.entry], *planned.file, archivePath, options);
            outcome.keptCrc = compared.sameCrc;
            outcome.damage = std::move(compared.damage).value_or("");
        }
        if (!outcome.keptCrc)
            outcome.compressed = std::make_unique<CompressedMember>(
                CompressMember(*planned.file, job.inMemory, spill, archivePath, options, job.cancelled,
                              pieceWorkers));
        return outcome;
    };
    const auto consume = [&](std::size_t k, Outcome& outcome) {
        ThrowIfStopped(options, archivePath);
        const PlannedEntry& planned = plan[k];
        TableEntry written;
        written.name = planned.name;
        std::uint64_t length = 0;
        if (outcome.keptCrc) {
            const IndexedEntry& entry = entries[*planned.entry];
            length = static_cast<std::uint64_t>(entry.compressedSize);
            // Entries kept one after another are one stretch of the old archive.
            if (!pieces.empty() && pieces.back().source == &archive.file &&
                pieces.back().offset + pieces.back().size == entry.offset)
                pieces.back().size += length;
            else
                pieces.push_back({&archive.file, entry.offset, length});
            reg = ChecksumChain(reg, *outcome.keptCrc, length);
            written.size = static_cast<std::int32_t>(entry.sizeHint);
            written.compressedSize = entry.compressedSize;
            written.kept = &entry.record;
            // The CheckSum text stays as it lies where its value does,
            // and where it is no number (the entry is then blamed in the
            // new archive as in the old one), unless a file with the
            // entry's bytes set the link right.
            const std::optional<std::uint32_t> stated = ParseHex(entry.record.checkSum);
            written.keptCheckSum = stated ? *stated == reg : !planned.file;
            unchanged = unchanged && *planned.entry == k && planned.name == entry.name && written.keptCheckSum;
            result.outcomes.push_back(EditOutcome::Kept);
            result.damage.emplace_back();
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
            result.damage.push_back(outcome.damage);
        }
        archiveSize += length;
        ThrowIfPastLargest(archivePath, archiveSize);
        written.checkSum = reg;
        table.push_back(std::move(written));
        bytesIn += planned.file ? planned.file->size : 0;
        if (options.progress)
            options.progress->Advanced(k + 1, bytesIn);
    };
    if (std::any_of(plan.begin(), plan.end(), [](const PlannedEntry& planned) { return planned.file != nullptr; })) {
        RunOrdered<Outcome>(plan.size(), threads, CompressionSchedule(plan.size(), sizeOf, threads), produce,
                            consume);
    } else {
        // Every entry kept as it lies: nothing to compress, and no slot per
        // entry for results that are known already.
        for (std::size_t k = 0; k < plan.size(); ++k) {
            Outcome outcome{keptLinks[k], {}, nullptr};
            consume(k, outcome);
        }
    }

    if (unchanged) {
        result.stamp = held.seen;
        return result;
    }
    TempFile edited = AssembleArchive(archivePath, table, pieces, options, archive.index.header);
    ThrowIfStopped(options, archivePath);
    {
        // Nothing reads the previous archive any more: Windows replaces
        // only a file that nobody holds open.
        const File closing = std::move(archive.file);
    }
    result.stamp = ReplaceArchive(edited, held, options);
    result.rewritten = true;
    return result;
}

} // namespace kom
