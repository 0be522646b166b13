// The one place where an archive file is written: header, table and data
// region into a temporary file beside the archive, then one rename.
#pragma once

#include "format/ArchiveHeader.h"
#include "format/FileTable.h"
#include "ops/OpenArchive.h"
#include "ops/OperationOptions.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/ReplaceTarget.h"
#include "platform/TempFile.h"
#include "platform/WriterLock.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kom {

// A stretch of an open file that goes into the data region.
struct DataPiece {
    const File* source = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Throws Error naming archivePath when an archive of size bytes would pass
// 2 GiB - 1 bytes.
void ThrowIfPastLargest(const std::filesystem::path& archivePath, std::uint64_t size);

// Where an archive given as archivePath (as typed) is written: a regular
// file or a name nothing has; a symbolic link is followed. On Windows the
// name must also be one Windows can hold. An archive the user may not
// write (ReplaceTarget::readOnly) is refused: "the archive is read-only;
// nothing changed", and so is one another program holds open so that it
// cannot be replaced (ReplaceTarget::held, Windows): "another program has
// it open (close the game first); nothing changed". Call it before any
// work: throws Error naming
// archivePath otherwise, and nothing has changed.
ReplaceTarget ArchiveTarget(const std::filesystem::path& archivePath);

// An archive that one writer has to itself, from before it is read until
// the new archive has its name: no other kom writes it meanwhile.
struct HeldArchive {
    std::filesystem::path typed;   // the archive as the caller named it
    ReplaceTarget target;          // see ArchiveTarget
    WriterLock lock;
    // The archive as it was read (nullopt: there was none); it must still
    // be so when it is replaced.
    std::optional<FileStamp> seen;
};

// Finds the archive's target (ArchiveTarget) and takes its writer lock,
// waiting while another kom holds it: options.waiting hears of the wait
// once; options.stop ends it ("interrupted"). The target is then looked
// at again, as the writer before left it. Throws Error naming archivePath,
// also when options.readAs is given and the archive is no longer as it
// states ("changed by another program since it was opened").
HeldArchive HoldArchive(const std::filesystem::path& archivePath, const OperationOptions& options);

// Opens the held archive for reading (OpenArchive), noting the state read.
OpenedArchive OpenHeldArchive(HeldArchive& held, EntriesPastEnd pastEnd = EntriesPastEnd::Refused);

// Renames the assembled archive over the held one (see
// TempFile::CommitReplacing), once options.commitGate lets it (EnterCommit:
// a stop asked for by then throws and nothing is renamed), and warns, through options, when other names
// of the replaced file keep its old content. When the archive is no longer
// the file that was read (another program wrote it or put another in its
// place), nothing is renamed: throws Error(typed, "changed by another
// program while kom worked; nothing written"), and the caller's temporary
// file is removed as after any failure. Returns the new archive's stamp,
// as the rename left it (TempFile::CommitReplacing): what a window keeps
// as the archive it wrote, never learnt by opening the archive again.
FileStamp ReplaceArchive(TempFile& assembled, const HeldArchive& held, const OperationOptions& options);

// A temporary file in the archive's folder for the archive's own stretches
// of data, whose failures name the archive.
TempFile CreateDataFile(const std::filesystem::path& archivePath);

// Writes the header (entry count, table time now; signature, flag and zero
// word those of base), the table of entries
// and the pieces in order into a temporary file beside archivePath and
// flushes it to the device. The caller renames it over archivePath with
// CommitAs once nothing reads the previous archive any more; until then
// the previous archive is untouched, and on any failure the temporary file
// is removed. Throws Error naming archivePath, also when options.stop is
// set while the data is copied.
TempFile AssembleArchive(const std::filesystem::path& archivePath, const std::vector<TableEntry>& entries,
                         const std::vector<DataPiece>& data, const OperationOptions& options = {},
                         const ArchiveHeader& base = {});

} // namespace kom
