// Editing an archive in place: the one piece of code that writes a new
// archive from the old one's entries, kept as they lie, and files,
// compressed. Each editing command (update, add, delete, rename) only plans
// which entry goes where.
#pragma once

#include "ops/ArchiveAssembly.h"
#include "ops/FolderMembers.h"
#include "ops/OpenArchive.h"
#include "ops/OperationOptions.h"
#include "platform/ReplaceTarget.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kom {

// One entry of the new archive, in the new table's order. A table of a
// million entries plans a million of these: the rare file is held apart.
struct PlannedEntry {
    std::string name;                     // as the new table stores it
    std::optional<std::size_t> entry;     // the old entry at this place, if any
    std::unique_ptr<FolderMember> file;   // the file the entry holds; none: the old entry as it lies
};

enum class EditOutcome {
    Kept,       // the old entry's stream, sizes and time, as they lie
    Replaced,   // the old entry's place, the file's bytes compressed and its time
    Added,      // a new entry
};

struct EditResult {
    std::vector<EditOutcome> outcomes;  // one per planned entry
    // One per planned entry: why the old entry's data does not decode,
    // where a file was compared with it (and so replaced it); empty where
    // it decoded or was not compared.
    std::vector<std::string> damage;
    bool rewritten = false;             // false: nothing differed, the archive was not touched
    // The archive's stamp after the edit: the new file's as written
    // (ReplaceArchive), or the archive's as read where nothing was written.
    std::optional<FileStamp> stamp;
};

// What writing the plan would do to each planned entry, writing nothing: an
// entry without a file is kept; an entry with a file is kept when the
// file's size equals the entry's Size and the entry decodes to the file's
// bytes (the file's time does not matter), else replaced (damage said in
// damage); a planned entry without an old one is added. rewritten stays
// false. Throws Error naming the file at fault.
EditResult PreviewEdit(const OpenedArchive& archive, const std::filesystem::path& archivePath,
                                     const std::vector<PlannedEntry>& plan, const OperationOptions& options);

// Writes the plan. The header keeps the archive's signature, flag and zero
// word as read. A kept entry keeps its compressed bytes (never
// recompressed) and every attribute text as it lies (an absent one stays
// absent), its CheckSum where its value stays or it is no number; an entry
// kept without being compared keeps its own link of the CheckSum chain,
// right or wrong (KeptLinkCrc), its bytes read only where the entry before
// it is no longer the one it followed, and decoded only where, walking the
// old chain, its link does not follow. So verify blames in the new archive
// exactly the kept entries it blamed in the old one, and never an entry
// replaced by a file. Files are compressed
// on options.threads threads; the bytes written never depend on their
// number. Every CheckSum is chained again. When every old entry is kept in
// its place under its own name and the archive's checksums, entry count and
// end are right, nothing is written; otherwise the held archive (opened by
// OpenHeldArchive) is replaced in one step, keeping its mode and owner,
// unless another program changed it meanwhile (see ReplaceArchive); after
// that archive.file is closed. Until that step the archive
// is as it was: after any failure or a stop no temporary file is left.
// Throws Error naming the file at fault (and the entry, where a kept text
// cannot be written back as it is).
EditResult ApplyEdit(OpenedArchive& archive, const HeldArchive& held,
                     const std::vector<PlannedEntry>& plan, const OperationOptions& options);

} // namespace kom
