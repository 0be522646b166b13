// Which files of a folder an archive stores, and in which order: the one
// listing that packing and updating share.
#pragma once

#include "format/ArchiveHeader.h"
#include "ops/OperationOptions.h"
#include "platform/File.h"
#include "platform/Folder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

struct FolderMember {
    std::shared_ptr<const Folder> folder;   // the folder it is read through (Folder)
    std::filesystem::path file;             // its name in folder
    std::filesystem::path path;             // folder->PathOf(file): what messages name
    std::string name;            // UTF-8, as stored in the table
    std::uint64_t size = 0;      // as listed
    std::uint32_t fileTime = 0;  // MS-DOS date-time of the last write
};

// The member's file opened for reading, through its folder.
File OpenMember(const FolderMember& member);

// A file of the folder that a pattern left out.
struct ExcludedFile {
    std::filesystem::path path;
    std::string name;            // UTF-8
    std::string pattern;         // the first pattern that matched it
    bool fromIgnoreFile = false; // the pattern is a line of the ignore file, not an --exclude
};

// "left out by the --exclude pattern "*.bak"" or "... of .komignore".
std::string ExcludedBecause(const ExcludedFile& file);

// The patterns of an ignore file's text: one a line (LF or CRLF), lines
// that are blank or start with "#" skipped, spaces and tabs at a line's
// end dropped unless "\" comes before them, a UTF-8 byte-order mark at the
// start dropped.
std::vector<std::string> IgnorePatterns(std::string_view text);

// The regular files directly inside source (links followed), in the order
// in which they are stored (StoredBefore), for the archive at archive.
// Left out without a word: files whose names match a pattern of
// options.exclude or of the folder's ignore file (MatchesPattern; the
// patterns are looked at before anything else about a name), and the
// ignore file itself. Left out with a warning each: sub-folders, special
// files, files named as kom's temporary files (IsTempFileName: what a
// killed kom leaves) or as writer locks (WriterLock::IsLockFileName; the
// archive's own lock without a warning), and the archive itself when it lies in the folder
// (the same file, by identity, whatever name reaches it). Warned of: names
// that Windows cannot hold, names equal but for letter case, and, in one
// warning, names that look like editors' or systems' leftovers when no
// pattern was given at all. Throws Error naming the file for a link that
// points nowhere, a name the table cannot hold, a file of 2 GiB or more,
// an ignore file that cannot be read, or an archive path that reaches a
// file of the folder that is not an archive (packing would replace it).
// When excluded is given, it receives the files (not sub-folders) that a
// pattern left out, in storing order. When filesInSubFolders is given, it
// receives how many files the skipped sub-folders hold at any depth (each
// sub-folder's warning counts its own).
std::vector<FolderMember> ListMembers(const std::filesystem::path& source, const std::filesystem::path& archive,
                                      const OperationOptions& options,
                                      std::vector<ExcludedFile>* excluded = nullptr,
                                      std::size_t* filesInSubFolders = nullptr);

// The file at path (links followed), read through the folder that path
// names it in, as the member named name, refused as
// ListMembers refuses a member (a name the table cannot hold, 2 GiB or
// more), when it is not a regular file, and for a name that would steer
// kom (SteeringNameProblem); warned of as ListMembers warns of a name
// (NameWarnings). Throws Error naming path.
FolderMember MemberOfFile(const std::filesystem::path& path, std::string name, const OperationOptions& options);

// The largest archive, and so the largest member: 2 GiB - 1 bytes.
constexpr std::uint64_t kLargestArchive = kLargestSize;

[[noreturn]] void ThrowMemberTooLarge(const std::filesystem::path& path);

} // namespace kom
