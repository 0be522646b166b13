// Updating: an existing archive brought in line with a folder, keeping what
// has not changed as it was.
#pragma once

#include "format/ArchiveIndex.h"
#include "ops/OperationOptions.h"
#include "ops/Problem.h"
#include "platform/FileSystem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kom {

struct UpdateReport {
    enum class Action {
        Kept,       // the file has the entry's bytes: the entry stays as it lies
        Replaced,   // the file changed: compressed again in the entry's place
        Added,      // a file of no entry's name
        NoFile,     // no file of the entry's own in the folder: kept as it lies
        Dropped,    // no file of the entry's own, and dropped (dropMissing)
    };
    struct Item {
        Action action;
        std::string name;
        // NoFile or Dropped: the entry's file is in the folder, but a
        // pattern (--exclude or the ignore file) left it out.
        bool excluded = false;
        // PreviewUpdate of a cut-off archive: the entry has a file, but its
        // data runs past the end, so the two were not compared.
        bool lost = false;
        // Replaced: the entry's data did not decode (why), so its file
        // replaces a damaged entry rather than a modified one.
        std::string damage;
    };
    // The archive's entries in table order, then the added ones in the
    // order they are stored: the order in which the archive is written.
    std::vector<Item> items;
    bool rewritten = false;   // false: nothing changed, the archive was not touched
    std::optional<FileStamp> stamp;   // UpdateKom: the archive's after the edit (EditResult::stamp)
    // PreviewUpdate of a cut-off archive (EntriesPastEnd::Kept) only: what
    // it lost, and why each item marked lost was not compared.
    std::optional<CutOff> cutOff;
    std::vector<Problem> lost;
};

struct UpdateChoices {
    // Drop the entries that have no file of their own, instead of keeping them.
    bool dropMissing = false;
    // Whether the folder takes names equal but for letter case for one
    // file; nullopt: as the folder itself answers (FolderMergesCase, which
    // asks the folder, never the files in it).
    std::optional<bool> namesMergeByCase = std::nullopt;
};

// Brings the archive in line with folder. An entry whose file has the same
// bytes (same Size, then decoded and compared) keeps its compressed bytes,
// its Size, CompressedSize and FileTime texts and its place; an entry whose
// file changed is compressed again, takes the file's time and keeps its
// place; new files follow in storing order. An entry with no file of its
// own (none in the folder; or, of entries that are one file in the folder,
// all but the last) is kept as it lies, or dropped with dropMissing. A
// folder with a file for not one entry of an archive that has entries is
// refused (Error naming the folder): it is not the archive's folder. Where
// the folder merges names by letter case (FolderMergesCase), entries equal
// but for case are one file, and the entry keeps its own name. Every
// CheckSum is chained again. When nothing changed and the archive's
// checksums, entry count and end are right, the archive is not written at
// all, and nothing is created. Otherwise it is replaced in one step,
// keeping its mode and owner (a symbolic link is followed; see
// ArchiveTarget): after a failure it is as it was and no temporary file is
// left. Throws Error naming the file at fault.
UpdateReport UpdateKom(const std::filesystem::path& archive, const std::filesystem::path& folder,
                       const OperationOptions& options = {}, const UpdateChoices& choices = {});

// The report UpdateKom would give, with rewritten telling whether an entry
// would change; nothing is written or created. A cut-off archive is refused
// as UpdateKom refuses it (CutOffError), or with Kept read as far as it
// goes: an entry whose data runs past the end and has a file is marked
// lost (its action Kept) and named in lost.
UpdateReport PreviewUpdate(const std::filesystem::path& archive, const std::filesystem::path& folder,
                           const OperationOptions& options = {}, const UpdateChoices& choices = {},
                           EntriesPastEnd pastEnd = EntriesPastEnd::Refused);

} // namespace kom
