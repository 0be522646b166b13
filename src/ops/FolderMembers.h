// Which files of a folder an archive stores, and in which order: the one
// listing that packing and updating share.
#pragma once

#include "format/ArchiveHeader.h"
#include "ops/OperationOptions.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kom {

struct FolderMember {
    std::filesystem::path path;
    std::string name;            // UTF-8, as stored in the table
    std::uint64_t size = 0;      // as listed
    std::uint32_t fileTime = 0;  // MS-DOS date-time of the last write
};

// The regular files directly inside source (links followed), in the order
// in which they are stored (StoredBefore). Sub-folders and special files
// are left out, each with a warning; so are warned of names that Windows
// cannot hold and names equal but for letter case. Throws Error naming the
// file for a link that points nowhere, a name the table cannot hold, or a
// file of 2 GiB or more.
std::vector<FolderMember> ListMembers(const std::filesystem::path& source, const OperationOptions& options);

// The file at path (links followed) as the member named name, refused as
// ListMembers refuses a member (a name the table cannot hold, 2 GiB or
// more) and also when it is not a regular file; warned of as it warns of
// a name Windows cannot hold. Throws Error naming path.
FolderMember MemberOfFile(const std::filesystem::path& path, std::string name, const OperationOptions& options);

// Whether the folder takes names equal but for letter case (as
// NameKeyIgnoringCase compares them) for one file: always on Windows;
// elsewhere as the folder shows it, by a member looked up under its
// upper-cased name (ext4 or f2fs folders marked casefold, vfat, ...). A
// folder none of whose members' names has a letter to upper-case gives
// false: no two of its names can then be merged.
bool FolderMergesCase(const std::filesystem::path& folder, const std::vector<FolderMember>& members);

// The largest archive, and so the largest member: 2 GiB - 1 bytes.
constexpr std::uint64_t kLargestArchive = kLargestSize;

[[noreturn]] void ThrowMemberTooLarge(const std::filesystem::path& path);

} // namespace kom
