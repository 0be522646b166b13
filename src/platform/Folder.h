// A folder held open, so that what is inside it is listed, examined and
// read relative to the folder itself (POSIX: through its descriptor, with
// openat, fdopendir and fstatat). A folder renamed, or replaced by another
// or by a link, after it was opened changes nothing of what is read
// through it, and no path is ever made longer than the system takes: a
// folder deeper than the longest path is read as any other. On Windows,
// where paths of any length reach the system whole (SystemPath), it holds
// the path and each service goes through it.
#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace kom {

class Folder {
public:
    // Opens the folder at path (links followed); an empty path is the
    // working folder. Needs only the right to pass through it (search
    // permission on POSIX), as opening a file in it by path does. Throws
    // Error naming path (on Windows, where nothing is held, what is wrong
    // shows when it is listed or a file in it is opened).
    static std::shared_ptr<const Folder> Open(const std::filesystem::path& path);

    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // The path it was opened by, as given: what messages name.
    const std::filesystem::path& path() const noexcept { return path_; }
    // What messages call the item name of the folder: path() / name.
    std::filesystem::path PathOf(const std::filesystem::path& name) const { return path_ / name; }

    // What is directly inside, links followed to their targets, in no
    // particular order; each item's path is PathOf(its name). Throws Error
    // naming the folder ("cannot list folder"), or the item whose
    // attributes cannot be read.
    std::vector<FolderItem> List() const;

    // The names directly inside, in no particular order; nothing of what
    // they name is examined. Throws Error naming the folder.
    std::vector<std::filesystem::path> Names() const;

    // The identity of what name reaches inside (links followed); nullopt
    // when nothing there can be examined.
    std::optional<FileIdentity> IdentityOf(const std::filesystem::path& name) const noexcept;

    // The last-write time of the file name inside (links followed), as
    // LastWriteSeconds gives it. Throws Error naming PathOf(name).
    std::int64_t LastWriteSeconds(const std::filesystem::path& name) const;

    // How many regular files (links to files included) the sub-folder name
    // holds at any depth. The sub-folder itself may be a link; no link to a
    // folder inside it is followed, not even one put in a folder's place
    // while it is walked. What cannot be listed is not counted. The walk
    // holds the descriptors of the kWalkDescriptors deepest folders of its
    // way down, and one more while it reads a folder, however deep the tree
    // is: a folder further up is closed, and found again through the ".."
    // of the one below it on the way back, checked by identity (where it is
    // another folder by then, the count ends there). No file is held open.
    std::size_t FilesBelow(const std::filesystem::path& name) const noexcept;

    static constexpr std::size_t kWalkDescriptors = 16;

#ifndef _WIN32
    // The descriptor the folder is held by (O_PATH on Linux: for the *at
    // calls, not for reading).
    int NativeHandle() const noexcept { return fd_; }
#endif

private:
#ifdef _WIN32
    explicit Folder(std::filesystem::path path) : path_(std::move(path)) {}
#else
    Folder(int fd, std::filesystem::path path) noexcept : path_(std::move(path)), fd_(fd) {}
#endif

    std::filesystem::path path_;
#ifndef _WIN32
    int fd_ = -1;
#endif
};

} // namespace kom
