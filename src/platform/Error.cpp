#include "platform/Error.h"

#include "platform/Utf8Path.h"

#include <cerrno>
#include <cstring>

namespace kom {
namespace {

std::string Describe(const std::filesystem::path& path, const std::string& entry,
                     const std::string& reason)
{
    std::string text = Utf8FromPath(path);
    if (!entry.empty())
        text += ": " + entry;
    return text + ": " + reason;
}

} // namespace

Error::Error(std::filesystem::path path, std::string reason)
    : Error(std::move(path), std::string(), std::move(reason))
{
}

Error::Error(std::filesystem::path path, std::string entry, std::string reason)
    : std::runtime_error(Describe(path, entry, reason)),
      path_(std::move(path)),
      entry_(std::move(entry)),
      reason_(std::move(reason))
{
}

std::string SystemReason()
{
    return SystemReason(errno);
}

std::string SystemReason(int errorCode)
{
    return std::strerror(errorCode);
}

} // namespace kom
