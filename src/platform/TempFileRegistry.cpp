#include "platform/TempFileRegistry.h"

#include <atomic>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include "platform/win32/SystemPath.h"

#include <windows.h>
#else
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>
#endif

namespace kom {

namespace {

using Char = std::filesystem::path::value_type;

// Longer paths are not noted: 4096 bytes on Linux is the longest path the
// system takes in one call; on Windows it covers all but the rarest.
constexpr std::size_t kLongestPath = 4096;

struct Place {
    std::atomic<bool> taken{false};   // owned by one TempFile
    std::atomic<bool> live{false};    // path is complete and names a file to remove
    Char path[kLongestPath];
};
static_assert(std::atomic<bool>::is_always_lock_free);

Place places[kRegisteredTempFiles];
// Where the search for a free place starts: places are reused as late as
// possible, so a handler reading a place while it is given back and taken
// again (a window of a few instructions) is as unlikely as can be.
std::atomic<std::size_t> nextPlace{0};

// Temporary files being registered and made right now, and whether the
// process has begun to end (EndTempFiles).
std::atomic<int> creating{0};
std::atomic<bool> ending{false};
static_assert(std::atomic<int>::is_always_lock_free);

void RemoveNow(const Char* path) noexcept
{
#ifdef _WIN32
    DeleteFileW(path);
#else
    ::unlink(path);
#endif
}

} // namespace

std::size_t RegisterTempFile(const std::filesystem::path& path) noexcept
{
#ifdef _WIN32
    std::wstring text;
    try {
        text = SystemPath(path);
    } catch (...) {
        return kRegisteredTempFiles;
    }
#else
    const std::string& text = path.native();
#endif
    if (text.size() >= kLongestPath)
        return kRegisteredTempFiles;
    const std::size_t start = nextPlace.fetch_add(1);
    for (std::size_t k = 0; k < kRegisteredTempFiles; ++k) {
        const std::size_t i = (start + k) % kRegisteredTempFiles;
        bool expected = false;
        if (!places[i].taken.compare_exchange_strong(expected, true))
            continue;
        text.copy(places[i].path, text.size());
        places[i].path[text.size()] = 0;
        places[i].live.store(true);
        return i;
    }
    return kRegisteredTempFiles;
}

void UnregisterTempFile(std::size_t place) noexcept
{
    if (place >= kRegisteredTempFiles)
        return;
    places[place].live.store(false);
    places[place].taken.store(false);
}

void RemoveRegisteredTempFiles() noexcept
{
    for (Place& place : places)
        if (place.live.load())
            RemoveNow(place.path);
}

void EndTempFiles() noexcept
{
    ending.store(true);
    // Only other threads can be inside a creation (see TempFileCreation),
    // and each is a few system calls from its end.
    while (creating.load() != 0) {
    }
    RemoveRegisteredTempFiles();
}

TempFileCreation::TempFileCreation() noexcept
{
#ifndef _WIN32
    static_assert(sizeof(sigset_t) <= sizeof blocked_);
    sigset_t all;
    sigfillset(&all);
    // Faults of the thread itself cannot wait.
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP})
        sigdelset(&all, fault);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &all, &before);
    std::memcpy(blocked_, &before, sizeof before);
#endif
    creating.fetch_add(1);
    if (ending.load()) {
        // The process is ending and its temporary files are being removed:
        // make none; the end comes from the thread that ends it.
        creating.fetch_sub(1);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

TempFileCreation::~TempFileCreation()
{
    creating.fetch_sub(1);
#ifndef _WIN32
    sigset_t before;
    std::memcpy(&before, blocked_, sizeof before);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
}

} // namespace kom
