// What a new file written under a name replaces. The name must hold a
// regular file or nothing; it is examined before any work starts, and the
// new file then takes the old one's place, mode and (where the process may
// set them) owner and group, or on Windows its attributes and ACL.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kom {

struct ReplaceTarget {
    // The file to write: the name as given or, where that is a symbolic
    // link, the file the link names (the link stays a link). Temporary files
    // go into this path's folder, so the last rename stays on one volume.
    std::filesystem::path path;
    bool exists = false;
    // How many names the file has besides this one (hard links): they keep
    // the old content once the file is replaced.
    std::uint64_t otherNames = 0;
    // The file is there and must not be written: the user may not write it
    // (root: it has no write bit at all; Windows: its read-only attribute),
    // or its file system is mounted read-only. The caller decides.
    bool readOnly = false;
    // Windows: another program has the file open without letting it be
    // deleted (no FILE_SHARE_DELETE), as a game holds its archives, so the
    // replace at the end would be refused. Never on Linux, where an open
    // file does not keep its name from being replaced. The caller decides.
    bool held = false;
};

// Examines path as typed. Throws Error(path, "cannot write: ...") when
// something other than a regular file has the name: "is a folder", "is a
// named pipe", "is a socket", "is a device", "is a device name" (Windows),
// "is a link that names no file"; and when the path "ends in a separator"
// or can only name a folder ("", ".", "..").
ReplaceTarget FindReplaceTarget(const std::filesystem::path& path);

class File;

// Gives the open temporary file, through its handle, what it takes over
// from the file it will replace: the mode, owner and group (owner and group
// only where the process may set them), on Windows the hidden, system and
// not-indexed attributes; where target names no regular file (any more), a
// new file's usual mode (GiveNewFileMode). Call it before the file is
// closed: by then its name may reach another file. Throws Error naming
// the file.
void GiveAttributesOf(File& temporary, const ReplaceTarget& target);

// Closes nothing: temporary is a closed, complete file in target.path's
// folder, given its attributes (GiveAttributesOf). Renames it over
// target.path in one step (on Windows ReplaceFileW, which also keeps the
// ACL). Throws Error naming reportAs.
void ReplaceWith(const std::filesystem::path& temporary, const ReplaceTarget& target,
                 const std::filesystem::path& reportAs);

} // namespace kom
