#include "ops/ArchiveAssembly.h"

#include "format/ArchiveHeader.h"
#include "format/DosTime.h"
#include "names/EntryName.h"
#include "ops/FolderMembers.h"
#include "platform/Error.h"
#include "platform/LocalTime.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <memory>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Copied between two looks for a stop request.
constexpr std::uint64_t kCopyPiece = 1 << 20;
// Copied data is sent on to the device in steps of this size while the
// copy goes on, so that the Sync at the end finds little left to write.
constexpr std::uint64_t kWritebackStep = 8 << 20;

} // namespace

void ThrowIfPastLargest(const fs::path& archivePath, std::uint64_t size)
{
    if (size > kLargestArchive)
        throw Error(archivePath, _("the archive would pass 2 GiB - 1 bytes, the most it can hold"));
}

ReplaceTarget ArchiveTarget(const fs::path& archivePath)
{
    ReplaceTarget target = FindReplaceTarget(archivePath);
#ifdef _WIN32
    if (const std::optional<std::string> problem = WindowsNameProblem(Utf8FromPath(target.path.filename())))
        throw Error(archivePath, Fill(_("cannot write: {0}"), {*problem}));
#endif
    if (target.readOnly)
        throw Error(archivePath, _("the archive is read-only; nothing changed"));
    // Said before any work: the replace at the end would be refused.
    if (target.held)
        throw Error(archivePath, _("another program has it open (close the game first); nothing changed"));
    return target;
}

HeldArchive HoldArchive(const fs::path& archivePath, const OperationOptions& options)
{
    const auto waiting = [&] {
        if (options.waiting)
            options.waiting(archivePath);
    };
    const auto stopped = [&] { return options.stop && options.stop->load(std::memory_order_relaxed); };
    for (;;) {
        const ReplaceTarget before = ArchiveTarget(archivePath);
        WriterLock lock = WriterLock::Take(before.path, archivePath, waiting, stopped);
        // As the writer before left it: it may even be read-only now, or a
        // link may name another file, whose lock is another one.
        ReplaceTarget target = ArchiveTarget(archivePath);
        if (target.path != before.path)
            continue;
        std::optional<FileStamp> seen;
        try {
            seen = StampOf(target.path);
        } catch (const Error& error) {
            throw Error(archivePath, error.reason());
        }
        if (options.readAs && seen != *options.readAs)
            throw Error(archivePath, _("changed by another program since it was opened; nothing written"));
        return {archivePath, std::move(target), std::move(lock), seen};
    }
}

OpenedArchive OpenHeldArchive(HeldArchive& held, EntriesPastEnd pastEnd)
{
    OpenedArchive archive = OpenArchive(held.target.path, pastEnd);
    // Taken from the open file, not from its path, so the stamp describes the very file whose
    // bytes are read, even if the path was given another file after HoldArchive looked.
    held.seen = archive.file.Stamp();
    return archive;
}

FileStamp ReplaceArchive(TempFile& assembled, const HeldArchive& held, const OperationOptions& options)
{
    const ReplaceTarget& target = held.target;
    FileStamp stamp;
    {
        // The gate first: the archive may change while a commit waits there.
        const CommitGate::Passage passage = EnterCommit(options, target.path);
        std::optional<FileStamp> now;
        try {
            now = StampOf(target.path);
        } catch (const Error& error) {
            throw Error(held.typed, error.reason());
        }
        if (now != held.seen)
            throw Error(held.typed, _("changed by another program while kom worked; nothing written"));
        stamp = assembled.CommitReplacing(target);
    }
    if (target.otherNames > 0)
        Warn(options, target.path,
             Fill(Plural("the file has {0} other name (a hard link), which keeps the old content",
                         "the file has {0} other names (hard links), which keep the old content", target.otherNames),
                  {std::to_string(target.otherNames)}));
    return stamp;
}

TempFile CreateDataFile(const fs::path& archivePath)
{
    return TempFile::Create(archivePath.parent_path(), Utf8FromPath(archivePath.filename()), archivePath);
}

TempFile AssembleArchive(const fs::path& archivePath, const std::vector<TableEntry>& entries,
                         const std::vector<DataPiece>& data, const OperationOptions& options,
                         const ArchiveHeader& base)
{
    std::uint64_t dataSize = 0;
    for (const DataPiece& piece : data)
        dataSize += piece.size;
    ThrowIfPastLargest(archivePath, header::kSize + dataSize);

    // The table goes to the file as it is made, after room for the header,
    // which is written once the table's size is known.
    TempFile archive = CreateDataFile(archivePath);
    const TByteArr room(header::kSize);
    archive.file().Write(room.data(), room.size());
    std::uint64_t tableSize = 0;
    try {
        WriteFileTable(entries, [&](std::string_view piece) {
            tableSize += piece.size();
            ThrowIfPastLargest(archivePath, header::kSize + tableSize + dataSize);
            archive.file().Write(piece.data(), piece.size());
        });
    } catch (const FormatError& error) {
        throw Error(archivePath, error.entry(), error.what());
    }

    ArchiveHeader fields = base;
    fields.entryCount = static_cast<std::uint32_t>(entries.size());
    fields.tableTime = DosDateTime(LocalNow());
    fields.tableSize = static_cast<std::int32_t>(tableSize);
    const TByteArr headerBytes = EncodeHeader(fields);
    // Stretches that follow each other in one file are copied together, a
    // piece at a time.
    std::uint64_t end = headerBytes.size() + tableSize;
    std::uint64_t writtenOut = 0;   // where the last writeback ended
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCopyPiece]);
    for (std::size_t i = 0; i < data.size();) {
        DataPiece run = data[i];
        for (++i; i < data.size() && data[i].source == run.source && data[i].offset == run.offset + run.size; ++i)
            run.size += data[i].size;
        for (std::uint64_t done = 0; done < run.size;) {
            ThrowIfStopped(options, archivePath);
            const std::uint64_t piece = std::min(run.size - done, kCopyPiece);
            archive.file().AppendFrom(*run.source, run.offset + done, piece, {buffer.get(), kCopyPiece});
            done += piece;
            end += piece;
            if (end - writtenOut >= kWritebackStep) {
                archive.file().StartWriteback(writtenOut, end - writtenOut);
                writtenOut = end;
            }
        }
    }
    // Every append is done: the header's write may move where they go.
    archive.file().WriteAt(0, headerBytes.data(), headerBytes.size());
    archive.file().Sync();
    return archive;
}

} // namespace kom
