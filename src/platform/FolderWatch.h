// A watch on one folder for files written into it: a file closed after
// writing, one renamed into the folder (an editor that saves by writing a
// new file and renaming it over the old one), one made. The folder is
// watched, not each file, so that a rename over a file does not end the
// watch. Linux: inotify (IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE, and
// IN_DELETE | IN_MOVED_FROM where removals are heard too); a file made
// (IN_CREATE, heard before its first byte) is given once its maker closed
// it (IN_CLOSE_WRITE) or it was renamed away or removed, not before.
// Windows:
// ReadDirectoryChangesW, which tells of a write while it goes on (there is
// no close event): a written file is given once it can be opened without
// sharing, that is once its writer has closed it; the folder is read again
// whole when the system's buffer overflowed.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

namespace kom {

class FolderWatch {
public:
    enum class Heard {
        Written,          // files written, renamed in or made
        WrittenOrGone,    // besides, files removed or renamed away
    };
    // Which files are heard of, by their names in the folder; none: all.
    // The others are passed over: never given, opened nor held.
    using NameFilter = std::function<bool(const std::filesystem::path& name)>;
    // Starts watching folder. Throws Error naming it.
    explicit FolderWatch(const std::filesystem::path& folder, Heard heard = Heard::Written, NameFilter only = nullptr);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The files written since the last call, in the order heard (a file
    // may come more than once), waiting up to timeout for the first (a
    // negative timeout waits until one comes). Empty when none came. When
    // the system lost events (its queue overflowed), every file in the
    // folder is given, as if each had been written.
    std::vector<std::filesystem::path> Wait(std::chrono::milliseconds timeout);

    // Files heard of that their writers still hold open: Wait gives them
    // once they are closed, and is to be called again meanwhile (on Linux
    // the close itself makes Handle readable; a file made otherwise than by
    // opening it, a hard link, waits for its first write).
    bool Holding() const noexcept { return !held_.empty(); }

    // Whether the last Wait found that the system lost events: a file
    // removed or renamed away meanwhile is then among none given.
    bool LostEvents() const noexcept { return lost_; }

#ifdef _WIN32
    // An event the window's loop may wait on beside its own (MsgWaitForMultipleObjects).
    void* Handle() const noexcept;
#else
    // A file descriptor the window's loop may wait on beside its own
    // (Fl::add_fd); readable when Wait has files to give.
    int Handle() const noexcept { return handle_; }
#endif

private:
    std::filesystem::path folder_;
    NameFilter only_;
    std::vector<std::filesystem::path> held_;
    bool lost_ = false;
#ifdef _WIN32
    struct Reading;
    Reading* reading_ = nullptr;
    bool heardGone_ = false;
#else
    int handle_ = -1;
#endif
};

} // namespace kom
