// The one place where an archive file is written: header, table and data
// region into a temporary file beside the archive, then one rename.
#pragma once

#include "format/ArchiveHeader.h"
#include "format/FileTable.h"
#include "ops/OperationOptions.h"
#include "platform/File.h"
#include "platform/ReplaceTarget.h"
#include "platform/TempFile.h"

#include <cstdint>
#include <filesystem>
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
// name must also be one Windows can hold. Call it before any work: throws
// Error naming archivePath otherwise, and nothing has changed.
ReplaceTarget ArchiveTarget(const std::filesystem::path& archivePath);

// Renames the assembled archive over target (see TempFile::CommitReplacing)
// and warns, through options, when other names of the replaced file keep its
// old content.
void ReplaceArchive(TempFile& assembled, const ReplaceTarget& target, const OperationOptions& options);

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
