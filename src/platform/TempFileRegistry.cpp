#include "platform/TempFileRegistry.h"

#include <atomic>

#ifdef _WIN32
#include "platform/win32/SystemPath.h"

#include <windows.h>
#else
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

} // namespace kom
