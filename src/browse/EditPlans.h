// What the browser's edits of an archive would do, and the one question
// each asks before it writes: files dropped onto the list (added, or
// replacing the entry of their name), Del and F2. Each is checked exactly
// as the command line's add, delete and rename check it, by the same code
// (ops/AddKom, ops/RenameKom); each writes through those editors, with the
// archive as the window read it (OperationOptions::readAs), so that nothing
// is written over a change another program made since.
#pragma once

#include "ops/AddKom.h"
#include "ops/DeleteKom.h"
#include "ops/OpenArchive.h"
#include "ops/OperationOptions.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kom::browse {

// A question the window asks in one box before it writes.
struct Question {
    std::string text;                 // "替换 3 个文件？"
    std::vector<std::string> lines;   // what it is about, one a line: the first ten, then how many more
    bool defaultYes = false;          // the answer Enter gives
};

struct Replacement {
    std::string name;
    std::uint64_t oldSize = 0;   // the entry's Size
    std::uint64_t newSize = 0;   // the file's
};

// Files dropped onto the list, as `kom add FILE...` would take them.
struct DropPlan {
    std::string refusal;                  // why nothing is written ("" when it can be): the first file at fault
    std::vector<AddedFile> files;         // what the edit writes, in the order dropped: replacing and added ones
    std::vector<Replacement> replaced;    // entries whose bytes the files replace, in the order dropped
    std::vector<std::string> added;       // new entries, in the order dropped
    std::vector<std::string> unchanged;   // files equal to their entry (by bytes): skipped
    std::vector<std::string> warnings;    // as `kom add` warns: names Windows cannot hold, too long for a file
};

// Plans the drop onto archive (read from archivePath): each file becomes
// the entry of the name it has in its folder. A folder among the files is
// refused as `kom add` refuses it, and so is any file `kom add` refuses
// (a name the table cannot hold, the ignore file, kom's temporary-file
// form, a name given twice or differing from an entry's only in letter
// case, the archive itself).
DropPlan PlanDrop(const OpenedArchive& archive, const std::filesystem::path& archivePath,
                  const std::vector<std::filesystem::path>& dropped, const OperationOptions& options = {});

// The question before a drop that replaces entries ("替换 3 个文件？",
// each line "NAME: OLD → NEW" in sizes a person reads, default No);
// nullopt when it replaces none.
std::optional<Question> ReplaceQuestion(const DropPlan& plan);

// What the window says of files left alone because they equal their
// entries ("2 files equal their entries and were skipped: a.xml, b.lua");
// "" for none.
std::string UnchangedText(const DropPlan& plan);

// Writes the drop in one edit (nothing when every file was unchanged).
// Every writer here reports the archive's stamp as written (its stamp):
// the window keeps it as the archive it shows (BrowseModel::ReadAgain),
// so that a program writing it in the instant after is noticed.
AddReport WriteDrop(const std::filesystem::path& archivePath, const DropPlan& plan, const FileStamp& readAs,
                    const OperationOptions& options = {});

// The question before Del deletes the entries named (default No): how
// many, and the first ten of them, then how many more.
Question DeleteQuestion(const std::vector<std::string>& names);

// Deletes exactly the entries given by their numbers in the table the
// window read (the selection: of entries sharing a name, only those
// selected), in one edit; refused when the archive is no longer as read.
DeleteReport WriteDelete(const std::filesystem::path& archivePath, const std::vector<std::size_t>& entries,
                         const FileStamp& readAs, const OperationOptions& options = {});

// Why F2 may not name entry `entry` of index newName, as `kom rename`
// refuses it (a name the table cannot hold, the ignore file or kom's
// temporary-file form, a name another entry has in any letter case), or
// nullopt when it may. Shown beside the cell.
std::optional<std::string> RenameRefusal(const ArchiveIndex& index, std::size_t entry, std::string_view newName);

// What F2's new name earns beside the cell, as `kom rename` warns of it
// (a name Windows cannot hold, one too long for a file); the rename goes on.
std::vector<std::string> RenameWarnings(std::string_view newName);

// Renames entry `entry` (named oldName) to newName in one edit. Returns
// the archive's stamp as written, for the window to keep (ReadAgain).
FileStamp WriteRename(const std::filesystem::path& archivePath, const std::string& oldName, const std::string& newName,
                 const FileStamp& readAs, const OperationOptions& options = {});

// The lines of a question naming items: the first ten (cli::kMostNamed),
// then "and N more".
std::vector<std::string> NamedLines(const std::vector<std::string>& items);

} // namespace kom::browse
