#include "ops/PackKom.h"

#include "format/ArchiveHeader.h"
#include "format/Checksum.h"
#include "names/MemberOrder.h"
#include "names/NamePattern.h"
#include "ops/ArchiveAssembly.h"
#include "ops/EntryFiles.h"
#include "ops/FolderMembers.h"
#include "ops/MemberCompression.h"
#include "ops/OpenArchive.h"
#include "ops/OrderedPipeline.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/FolderCase.h"
#include "platform/SpillFile.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"
#include "platform/Translation.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kom {

namespace fs = std::filesystem;

fs::path ArchivePathFor(const fs::path& folder, const fs::path& name)
{
    const std::string wanted = Utf8FromPath(name) + ".Kom";
    fs::path found;
    int sameButCase = 0;
    // Names only: what sits beside the folder is none of the pack's business
    // and may not even be examinable (a link that loops, a private folder).
    for (const fs::path& existing : ListNames(folder.empty() ? fs::path(".") : folder)) {
        const std::string text = Utf8FromPath(existing);
        if (text == wanted)
            return folder / existing;
        // Only a regular file is taken for an archive; what cannot be
        // examined is not.
        if (SameNameIgnoringCase(text, wanted) && IsRegularFile(folder / existing)) {
            found = existing;
            ++sameButCase;
        }
    }
    // The archive the folder was unpacked from, under its own letter case.
    if (sameButCase == 1)
        return folder / found;
    return folder / PathFromUtf8(wanted);
}

namespace {

// True when the file at target is an archive whose header counts entries.
bool HoldsEntries(const ReplaceTarget& target)
{
    if (!target.exists)
        return false;
    try {
        const File file = File::OpenRead(target.path);
        std::uint8_t bytes[header::kSize];
        if (file.ReadAt(0, bytes, sizeof bytes) != sizeof bytes)
            return false;
        const ArchiveHeader fields = DecodeHeader(bytes);
        return fields.knownSignature && fields.entryCount > 0;
    } catch (const Error&) {
        return false;   // not readable as an archive: nothing of the user's to keep
    }
}

// Of the archive at target, the names of the entries with no file among
// members, in table order.
std::vector<std::string> LeftOutOf(const ReplaceTarget& target, const fs::path& source,
                                   const std::vector<FolderMember>& members)
{
    if (!target.exists)
        return {};
    std::optional<OpenedArchive> archive;
    try {
        archive.emplace(OpenArchive(target.path, EntriesPastEnd::Kept));
    } catch (const Error&) {
        return {};   // no table to read: nothing of it is kept anyway
    }
    const std::vector<IndexedEntry>& entries = archive->index.entries;
    const std::vector<std::optional<std::size_t>> files = FilesOfEntries(entries, members, FolderMergesCase(source));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!files[i])
            names.emplace_back(entries[i].name);
    return names;
}

// Each left-out file that the archive being replaced holds as an entry is
// named: the new archive will not hold it, which a user who did not write
// the pattern (an unpacked archive's own ignore file) would not expect.
void WarnOfExcludedEntries(const ReplaceTarget& target, const std::vector<ExcludedFile>& excluded,
                           const OperationOptions& options)
{
    if (excluded.empty() || !target.exists)
        return;
    // Names compared as the folder's names are: in any letter case on Windows.
    const auto key = [](std::string_view name) {
        return kNamesIgnoreCase ? UpperCaseKey(name) : std::u16string(name.begin(), name.end());
    };
    std::unordered_set<std::u16string> entryNames;
    std::optional<OpenedArchive> previous;
    try {
        previous = OpenArchive(target.path, EntriesPastEnd::Kept);
    } catch (const Error&) {
        return;   // not readable as an archive: it names no entry
    }
    for (const IndexedEntry& entry : previous->index.entries)
        entryNames.insert(key(entry.name));
    for (const ExcludedFile& file : excluded)
        if (entryNames.contains(key(file.name)))
            Warn(options, file.path,
                 // TRANSLATORS: {0} says what left the file out ("left out by the pattern ..."), {1} is the archive.
                 Fill(_("{0}; {1} holds it as an entry, and the archive written now will not"),
                      {ExcludedBecause(file), Utf8FromPath(target.path.filename())}));
}

} // namespace

PackResult PackKomTo(const fs::path& source, const fs::path& archive, const OperationOptions& options)
{
    const HeldArchive held = HoldArchive(archive, options);
    const ReplaceTarget& target = held.target;
    // Temporary files go beside the file that is replaced, links followed.
    const fs::path& archivePath = target.path;
    std::vector<ExcludedFile> excluded;
    std::size_t filesInSubFolders = 0;
    const std::vector<FolderMember> members = ListMembers(source, archivePath, options, &excluded, &filesInSubFolders);
    WarnOfExcludedEntries(target, excluded, options);
    if (members.empty() && HoldsEntries(target))
        throw Error(source, Fill(_("the folder holds no files; {0} is left as it is"), {Utf8FromPath(archive)}));
    const std::size_t leftOut = LeftOutOf(target, source, members).size();
    TempFile data = CreateDataFile(archivePath);

    std::uint64_t totalBytes = 0;
    for (const FolderMember& member : members)
        totalBytes += member.size;
    if (options.progress)
        options.progress->Started(members.size(), totalBytes);

    std::vector<TableEntry> entries;
    entries.reserve(members.size());
    std::vector<DataPiece> pieces;      // where each stream lies, in table order
    std::uint64_t dataSize = 0;         // of the streams in data
    std::uint64_t archiveSize = header::kSize;
    std::uint64_t bytesIn = 0;
    std::uint32_t reg = 0;
    const unsigned threads = ThreadCount(options);
    SpillFile spill(archivePath.parent_path(), "kom-pack", archivePath);
    PieceWorkers pieceWorkers(threads);
    RunOrdered<CompressedMember>(
        members.size(), threads,
        CompressionSchedule(members.size(), [&](std::size_t i) { return members[i].size; }, threads),
        [&](const OrderedJob& job) {
            return CompressMember(members[job.index], job.inMemory, spill, archivePath, options, job.cancelled, pieceWorkers);
        },
        [&](std::size_t i, CompressedMember& stream) {
            ThrowIfStopped(options, archivePath);
            archiveSize += stream.size;
            ThrowIfPastLargest(archivePath, archiveSize);
            stream.PlaceIn(spill, data.file(), dataSize, pieces);
            reg = ChecksumChain(reg, stream.crc, stream.size);
            entries.push_back({members[i].name, stream.inputSize, static_cast<std::int32_t>(stream.size), reg,
                               members[i].fileTime});
            bytesIn += static_cast<std::uint64_t>(stream.inputSize);
            if (options.progress)
                options.progress->Advanced(i + 1, bytesIn);
        });

    TempFile assembled = AssembleArchive(archivePath, entries, pieces, options);
    ReplaceArchive(assembled, held, options);
    return {archive, leftOut, filesInSubFolders};
}

PackResult PackKom(const fs::path& folder, const fs::path& name, const OperationOptions& options)
{
    return PackKomTo(folder / name, ArchivePathFor(folder, name), options);
}

std::vector<std::string> EntriesLeftOut(const fs::path& source, const fs::path& archive,
                                        const OperationOptions& options)
{
    const ReplaceTarget target = ArchiveTarget(archive);
    OperationOptions quiet = options;
    quiet.warn = nullptr;   // the pack that follows warns
    const std::vector<FolderMember> members = ListMembers(source, target.path, quiet);
    ThrowIfStopped(options, archive);
    return LeftOutOf(target, source, members);
}

} // namespace kom
