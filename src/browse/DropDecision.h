// What a drop onto the browser's window starts. With no archive shown,
// the first thing dropped is opened (the window says why when it cannot
// be). With an archive shown, the dropped files are added to it or
// replace the entries of their names (PlanDrop: folders refused as `kom
// add` refuses them), except that one file alone that is itself an
// archive (IsArchiveFile) is opened in its place, after the close
// question when edits are pending (QuestionOnClose).
#pragma once

#include <filesystem>
#include <vector>

namespace kom::browse {

// Whether the file is an archive the window opens rather than adds: a
// regular file (links followed) whose name ends in ".kom" in any letter
// case and which begins with the archive's signature. A file that cannot
// be read is none.
bool IsArchiveFile(const std::filesystem::path& file);

enum class DropAction {
    Nothing,       // nothing was dropped
    OpenArchive,   // open `archive` in place of what is shown
    AddFiles,      // plan the dropped files onto the archive shown (PlanDrop)
};

struct DropDecision {
    DropAction action = DropAction::Nothing;
    std::filesystem::path archive;   // OpenArchive: the one to open
};

DropDecision DecideDrop(const std::vector<std::filesystem::path>& dropped, bool archiveShown);

} // namespace kom::browse
