/*
 * Waits on an inotify descriptor for files to arrive or be finished in one folder, and gives their
 * paths to the caller. The constructor sets the watch; each Wait polls once, then drains the
 * queue. held_ carries over, from one Wait to the next, the files created but not yet closed. When
 * the kernel's queue overflows, a fresh listing of the folder replaces the events.
 */
#include "platform/FolderWatch.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kom {

namespace fs = std::filesystem;

FolderWatch::FolderWatch(const fs::path& folder, Heard heard, NameFilter only) : folder_(folder), only_(std::move(only))
{
    std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR;
    if (heard == Heard::WrittenOrGone)
        mask |= IN_DELETE | IN_MOVED_FROM;
    handle_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (handle_ < 0)
        throw Error(folder, std::strerror(errno));
    if (inotify_add_watch(handle_, folder.c_str(), mask) < 0) {
        // close may change errno, so the reason is saved first.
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
    // A negative timeout waits without end; a signal starts the whole timeout again.
    const int waited = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
    int polled;
    do
        polled = poll(&ready, 1, waited);
    while (polled < 0 && errno == EINTR);
    if (polled <= 0)
        return {};
    std::vector<fs::path> files;
    bool overflowed = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        // The descriptor does not block: once the queue is empty, read fails and ends the loop.
        const ssize_t got = read(handle_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A record is its header and its padded name: 16 bytes and a len of 16 put the next
            // one 32 further on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                overflowed = true;
                continue;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR) || (only_ && !only_(event->name)))
                continue;
            fs::path file = folder_ / event->name;
            const auto held = std::find(held_.begin(), held_.end(), file);
            if (event->mask & IN_CREATE) {
                // Made, and held by its maker until it closes it: its first
                // byte may not even be there yet.
                if (held == held_.end())
                    held_.push_back(std::move(file));
                continue;
            }
            if (held != held_.end())
                held_.erase(held);
            files.push_back(std::move(file));
        }
    }
    if (overflowed) {
        lost_ = true;
        files.clear();
        // The listing also names files still being written, so nothing stays held.
        held_.clear();
        for (const fs::path& name : ListNames(folder_))
            if (!only_ || only_(name.filename()))
                files.push_back(folder_ / name.filename());
    }
    return files;
}

} // namespace kom
