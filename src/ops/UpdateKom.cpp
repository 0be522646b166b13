#include "ops/UpdateKom.h"

#include "format/ArchiveHeader.h"
#include "format/Checksum.h"
#include "format/EntryComparison.h"
#include "format/NumberText.h"
#include "ops/ArchiveAssembly.h"
#include "ops/FolderMembers.h"
#include "ops/MemberCompression.h"
#include "ops/OpenArchive.h"
#include "ops/OrderedPipeline.h"
#include "ops/StopPolling.h"
#include "platform/File.h"
#include "platform/SpillFile.h"
#include "platform/TempFile.h"

#include <optional>
#include <unordered_map>

namespace kom {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> Kept(const TableText& text)
{
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

// One entry of the new table: a member, and the old entry it takes the
// place of, if any.
struct Slot {
    std::size_t member = 0;
    std::optional<std::size_t> entry;
};

// A slot's outcome: the old entry's stream CRC when its bytes are kept,
// else the member compressed.
struct Outcome {
    std::optional<std::uint32_t> keptCrc;
    std::optional<CompressedMember> compressed;
};

} // namespace

UpdateReport UpdateKom(const fs::path& archiveName, const fs::path& folder, const OperationOptions& options)
{
    // Where the archive is written, links followed: temporary files go there.
    const ReplaceTarget target = ArchiveTarget(archiveName);
    const fs::path& archivePath = target.path;
    OpenedArchive archive = OpenArchive(archivePath);
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    const std::vector<FolderMember> members = ListMembers(folder, archivePath, options);

    // Of entries that share a name, the last is the file an unpack leaves.
    std::unordered_map<std::string, std::size_t> lastWithName;
    for (std::size_t i = 0; i < entries.size(); ++i)
        lastWithName[std::string(entries[i].name)] = i;
    std::unordered_map<std::string, std::size_t> memberWithName;
    for (std::size_t m = 0; m < members.size(); ++m)
        memberWithName[members[m].name] = m;

    std::vector<Slot> slots;
    std::vector<std::optional<UpdateReport::Action>> entryAction(entries.size());
    std::vector<bool> placed(members.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name(entries[i].name);
        const auto found = memberWithName.find(name);
        if (found == memberWithName.end() || lastWithName.at(name) != i) {
            entryAction[i] = UpdateReport::Action::Dropped;
            continue;
        }
        slots.push_back({found->second, i});
        placed[found->second] = true;
    }
    for (std::size_t m = 0; m < members.size(); ++m)
        if (!placed[m])
            slots.push_back({m, std::nullopt});

    std::uint64_t totalBytes = 0;
    for (const FolderMember& member : members)
        totalBytes += member.size;
    if (options.progress)
        options.progress->Started(slots.size(), totalBytes);

    std::optional<TempFile> data;   // the streams compressed here, made when the first one is
    std::uint64_t dataSize = 0;
    std::vector<DataPiece> pieces;
    std::vector<TableEntry> table;
    std::vector<std::string> added;
    std::uint64_t archiveSize = header::kSize;
    std::uint64_t bytesIn = 0;
    std::uint32_t reg = 0;
    // Stays true while every entry is kept as it lies, CheckSum text included.
    bool unchanged = slots.size() == entries.size() && archive.index.header.entryCount == entries.size() &&
                     archive.index.dataEnd == archive.index.archiveSize;

    const unsigned threads = ThreadCount(options);
    SpillFile spill(archivePath.parent_path(), "kom-pack", archivePath);
    RunOrdered<Outcome>(
        slots.size(), threads,
        CompressionSchedule(slots.size(), [&](std::size_t k) { return members[slots[k].member].size; }, threads),
        [&](const OrderedJob& job) {
            const Slot& slot = slots[job.index];
            const FolderMember& member = members[slot.member];
            Outcome outcome;
            // A file whose size differs from the entry's Size has changed;
            // for equal sizes the content decides, never the time.
            if (slot.entry && entries[*slot.entry].sizeHint == static_cast<std::int64_t>(member.size)) {
                ThrowIfStopped(options, archivePath);
                const File file = File::OpenRead(member.path);
                // Read a piece at a time as the entry decodes; each piece looks for a stop request.
                const StopPollingSource content(file, options, archivePath);
                outcome.keptCrc = SameContent(archive.file, entries[*slot.entry].Span(), content);
            }
            if (!outcome.keptCrc)
                outcome.compressed.emplace(
                    CompressMember(member, job.inMemory, spill, archivePath, options, job.cancelled));
            return outcome;
        },
        [&](std::size_t k, Outcome& outcome) {
            ThrowIfStopped(options, archivePath);
            const Slot& slot = slots[k];
            const FolderMember& member = members[slot.member];
            TableEntry written;
            written.name = member.name;
            written.fileTime = member.fileTime;
            std::uint64_t length = 0;
            if (outcome.keptCrc) {
                const IndexedEntry& entry = entries[*slot.entry];
                length = static_cast<std::uint64_t>(entry.compressedSize);
                pieces.push_back({&archive.file, entry.offset, length});
                reg = ChecksumChain(reg, *outcome.keptCrc, length);
                written.size = static_cast<std::int32_t>(entry.sizeHint);
                written.compressedSize = entry.compressedSize;
                written.sizeText = Kept(entry.record.size);
                written.compressedSizeText = Kept(entry.record.compressedSize);
                written.fileTimeText = Kept(entry.record.fileTime);
                const std::optional<std::uint32_t> checkSum =
                    ParseHex(entry.record.checkSum);
                unchanged = unchanged && checkSum == reg && entry.record.fileTime.has_value();
                entryAction[*slot.entry] = UpdateReport::Action::Kept;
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
                unchanged = false;
                if (slot.entry)
                    entryAction[*slot.entry] = UpdateReport::Action::Replaced;
                else
                    added.push_back(member.name);
            }
            archiveSize += length;
            ThrowIfPastLargest(archivePath, archiveSize);
            written.checkSum = reg;
            table.push_back(std::move(written));
            bytesIn += member.size;
            if (options.progress)
                options.progress->Advanced(k + 1, bytesIn);
        });

    UpdateReport report;
    for (std::size_t i = 0; i < entries.size(); ++i)
        report.items.push_back({*entryAction[i], std::string(entries[i].name)});
    for (std::string& name : added)
        report.items.push_back({UpdateReport::Action::Added, std::move(name)});
    if (unchanged)
        return report;

    TempFile updated = AssembleArchive(archivePath, table, pieces, options);
    {
        // Nothing reads the previous archive any more: Windows replaces
        // only a file that nobody holds open.
        const File closing = std::move(archive.file);
    }
    ReplaceArchive(updated, target, options);
    report.rewritten = true;
    return report;
}

} // namespace kom
