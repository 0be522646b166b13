#include "platform/FolderWatch.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Whether no process holds the file open for writing: a read lease can be
// taken on it only then (IN_CREATE comes before a file's first byte, and
// a writer that goes on writing tells nothing until it closes the file).
// A file that is gone, or that the lease cannot tell of (another user's,
// leases switched off), is not waited for.
bool Released(const fs::path& file)
{
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno != EWOULDBLOCK;   // EWOULDBLOCK: another holds a write lease on it
    const bool writing = fcntl(fd, F_SETLEASE, F_RDLCK) < 0 && errno == EAGAIN;
    if (!writing)
        fcntl(fd, F_SETLEASE, F_UNLCK);
    close(fd);
    return !writing;
}

} // namespace

FolderWatch::FolderWatch(const fs::path& folder, Heard heard, NameFilter only) : folder_(folder), only_(std::move(only))
{
    std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR;
    if (heard == Heard::WrittenOrGone)
        mask |= IN_DELETE | IN_MOVED_FROM;
    handle_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (handle_ < 0)
        throw Error(folder, std::strerror(errno));
    if (inotify_add_watch(handle_, folder.c_str(), mask) < 0) {
        const int error = errno;
        close(handle_);
        throw Error(folder, std::strerror(error));
    }
}

FolderWatch::~FolderWatch()
{
    close(handle_);
}

std::vector<fs::path> FolderWatch::Wait(std::chrono::milliseconds timeout)
{
    lost_ = false;
    pollfd ready{handle_, POLLIN, 0};
    const int waited = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
    int polled;
    do
        polled = poll(&ready, 1, waited);
    while (polled < 0 && errno == EINTR);
    std::vector<fs::path> files;
    if (polled <= 0 && held_.empty())
        return {};
    bool overflowed = false;
    alignas(inotify_event) char buffer[16384];
    for (; polled > 0;) {
        const ssize_t got = read(handle_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW)
                overflowed = true;
            else if (event->len > 0 && !(event->mask & IN_ISDIR) && (!only_ || only_(event->name)))
                files.push_back(folder_ / event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (overflowed) {
        lost_ = true;
        files.clear();
        for (const fs::path& name : ListNames(folder_))
            if (!only_ || only_(name.filename()))
                files.push_back(folder_ / name.filename());
    }
    // Given once no writer holds them; the others wait for their close,
    // whose event wakes the next call.
    for (const fs::path& file : files)
        if (std::find(held_.begin(), held_.end(), file) == held_.end())
            held_.push_back(file);
    files.clear();
    std::vector<fs::path> still;
    for (fs::path& file : held_)
        (Released(file) ? files : still).push_back(std::move(file));
    held_ = std::move(still);
    return files;
}

} // namespace kom
