#include "platform/WriterLock.h"

#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace kom {

namespace {

constexpr std::string_view kLockSuffix = ".kom-lock";

// How long a waiting writer lets pass between two tries.
constexpr std::chrono::milliseconds kRetry{20};

} // namespace

std::filesystem::path WriterLock::LockFileFor(const std::filesystem::path& path)
{
    // A name fits in 255 bytes (or UTF-16 units): a long one is cut at a
    // character boundary. Archives whose names differ only past the cut
    // share a lock, which only makes their writers take turns.
    constexpr std::size_t kLongestStem = 255 - 1 - kLockSuffix.size();
    const std::string stem = Utf8FromPath(path.filename());
    std::size_t end = std::min(stem.size(), kLongestStem);
    while (end > 0 && end < stem.size() && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80)
        --end;
    std::string name(1, '.');
    name.append(stem, 0, end).append(kLockSuffix);
    return path.parent_path() / PathFromUtf8(name);
}

bool WriterLock::IsLockFileName(std::string_view name)
{
    return name.size() > kLockSuffix.size() + 1 && name.front() == '.' &&
           name.substr(name.size() - kLockSuffix.size()) == kLockSuffix;
}

LockWait::LockWait(const std::filesystem::path& reportAs, const std::function<void()>& waiting,
                   const std::function<bool()>& stopped)
    : reportAs_(reportAs), waiting_(waiting), stopped_(stopped)
{
}

void LockWait::Again()
{
    if (!told_ && waiting_)
        waiting_();
    told_ = true;
    if (stopped_ && stopped_())
        throw Error(reportAs_, _(kInterrupted));
    std::this_thread::sleep_for(kRetry);
}

} // namespace kom
