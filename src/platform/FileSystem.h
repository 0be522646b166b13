// Folder and name services over the system's file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kom {

// Creates the folder and any missing parents; an existing folder is fine.
void CreateFolders(const std::filesystem::path& folder);

// True when the path names a folder, following links to their target.
bool IsFolder(const std::filesystem::path& path);

// Splits a path given by a user into the folder that holds it and its own
// name: "dir/a1/" and "dir/a1" both give ("<absolute>/dir", "a1").
struct SplitName {
    std::filesystem::path folder;
    std::filesystem::path name;   // empty for a root
};
SplitName SplitPath(const std::filesystem::path& path);

// Renames from over to in one step, replacing what to names.
void RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

struct FolderItem {
    enum class Kind { RegularFile, Folder, DanglingLink, Other };
    std::filesystem::path path;
    Kind kind = Kind::Other;
    std::uint64_t size = 0;                          // regular files only
    std::filesystem::file_time_type lastWrite{};     // regular files only
};

// What is directly inside a folder, links followed to their targets, in no
// particular order.
std::vector<FolderItem> ListFolder(const std::filesystem::path& folder);

} // namespace kom
