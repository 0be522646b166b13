// Folder and name services over the system's file system. The system
// calls are in posix/ and win32/; on Windows every path reaches the system
// through SystemPath, so paths of any length work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kom {

// Creates the folder and any missing parents; an existing folder is fine.
void CreateFolders(const std::filesystem::path& folder);

// True when the path names a folder, following links to their target.
bool IsFolder(const std::filesystem::path& path);
// True when the path names a regular file, following links to their
// target; false also when that cannot be examined.
bool IsRegularFile(const std::filesystem::path& path);

// Splits a path given by a user into the folder that holds it and its own
// name, so that folder / name is the path as typed: "dir/a1" gives ("dir",
// "a1"), "a1/" gives ("", "a1"). Nothing is removed as text: "link/../x"
// keeps "link/.." for the system to resolve. Where the last part gives no
// name ("", ".", ".."), name and folder come from the path's real location:
// "link/.." gives the real parent of link's target, split in two. A root
// gives an empty name. Throws Error when that real location is not found.
struct SplitName {
    std::filesystem::path folder;   // empty: the working folder
    std::filesystem::path name;     // empty for a root
    bool namesFolder = false;       // the path as typed can only name a folder
};
SplitName SplitPath(const std::filesystem::path& path);

#ifndef _WIN32
// The name a folder has in the folder above it, found by its identity,
// where the folder is deeper than the longest path the system takes whole
// (its real path cannot be made); nullopt elsewhere, and for the root.
std::optional<std::filesystem::path> NameInParent(const std::filesystem::path& folder);
#endif

// The last part of the path as typed, without trailing separators: "dir/a1/"
// gives "a1", "dir/.." gives "..", a root gives "".
std::filesystem::path LastPart(const std::filesystem::path& path);

// The name the file at path has in its folder: on Windows the name the
// folder lists for what the path reaches ("td.txt.", "td.txt " and
// "TD.TXT" all reach "td.txt"); elsewhere, and where nothing can be found
// there, the last part as typed (LastPart).
std::filesystem::path NameInFolder(const std::filesystem::path& path);

// True when the path as typed can only name a folder: it ends in a
// separator, "." or "..", or is a root.
bool NamesFolderOnly(const std::filesystem::path& path);

// Renames from over to in one step, replacing what to names.
void RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames from to to in one step unless something already has the name to
// (on Windows, in any letter case); returns false, changing nothing, then.
bool RenameIfAbsent(const std::filesystem::path& from, const std::filesystem::path& to);

// True when anything has this name: a file, a folder, or a link, even one
// that points nowhere.
bool NameInUse(const std::filesystem::path& path);

// True when both paths exist and name one file (the same device and
// inode; on Windows the same volume and file index), links followed. A
// folder that merges names by letter case shows it so: "a.txt" and "A.TXT"
// name one file there.
bool NamesSameFile(const std::filesystem::path& a, const std::filesystem::path& b) noexcept;

class File;

// Gives an open file made readable by its owner only (File::CreateNew) the
// mode a new file of the user's has: 0666 less the umask the process
// started with; through its descriptor, never its name, which another user
// of the folder could by then have put a link in. Nothing on Windows, where
// a new file takes its folder's permissions. Throws Error naming the file.
void GiveNewFileMode(File& file);

// Makes what was renamed into folder last: the folder's own entry for the
// name is written to the device (POSIX; on Windows the rename itself is
// written through). Throws Error naming the folder where the device
// reports a failure; a file system that cannot sync folders is no failure.
void SyncFolder(const std::filesystem::path& folder);

// Throws Error naming path when path is a symbolic link that lies in a
// folder anyone may write to and that keeps each name to its owner (sticky,
// as /tmp) and belongs neither to this process's user nor to the folder's
// owner: anyone may have put it there, naming any file or folder, and kom
// writes through no such link (the system's protected_symlinks rule, kept
// whatever the system is set to). The message names the link's owner.
// Nothing on Windows, which has no such folders.
void RefuseSharedFolderLink(const std::filesystem::path& path);

// Removes a file; whether that worked is not looked at.
void RemoveFile(const std::filesystem::path& path) noexcept;

// Which file a path reaches, links followed: every name and link that
// reaches one file gives the same volume and index.
struct FileIdentity {
    std::uint64_t volume = 0;   // the device; on Windows the volume's serial number
    std::uint64_t index = 0;    // the inode; on Windows the file index

    bool operator==(const FileIdentity& other) const noexcept = default;
};

// The identity of what path reaches; nullopt when nothing there can be
// examined (no such name, a link that points nowhere, no permission).
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) noexcept;

// What tells one state of a file from another: which file it is, its size
// and the times of its last write and last change. A program that writes
// the file, or puts another in its place, changes the stamp.
struct FileStamp {
    FileIdentity identity;
    std::uint64_t size = 0;
    // Compared, never read as times: nanoseconds since 1970 (UTC), wrapping
    // past 2262 on POSIX systems; lastChange is 0 on Windows, which keeps
    // no such time.
    std::int64_t lastWrite = 0;
    std::int64_t lastChange = 0;

    bool operator==(const FileStamp& other) const noexcept = default;
};

// The stamp of what path reaches, links followed; nullopt when nothing
// has the name. Throws Error when the file is there but cannot be examined.
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

struct FolderItem {
    enum class Kind { RegularFile, Folder, DanglingLink, Other };
    std::filesystem::path name;                      // in the folder listed
    std::filesystem::path path;                      // the folder's path / name: what messages name
    Kind kind = Kind::Other;
    std::uint64_t size = 0;                          // regular files only
    std::int64_t lastWrite = 0;                      // regular files only: seconds since 1970 (UTC)
};

// The names directly inside a folder, in no particular order; nothing of
// what they name is examined.
std::vector<std::filesystem::path> ListNames(const std::filesystem::path& folder);

// What is directly inside a folder, links followed to their targets, in no
// particular order (Folder::List of the folder opened).
std::vector<FolderItem> ListFolder(const std::filesystem::path& folder);

// The last-write time of a file (links followed) in seconds since 1970-01-01
// UTC: any time the file system holds, far past or far future. Throws Error.
std::int64_t LastWriteSeconds(const std::filesystem::path& path);

} // namespace kom
