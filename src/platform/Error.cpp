#include "platform/Error.h"

#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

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

// The base class is initialised first, so Describe reads the arguments before they are moved into
// the members.
Error::Error(std::filesystem::path path, std::string entry, std::string reason)
    : std::runtime_error(Describe(path, entry, reason)),
      path_(std::move(path)),
      entry_(std::move(entry)),
      reason_(std::move(reason))
{
}

std::string SystemReason()
{
    // errno is overwritten by later library calls, so call this straight after the failure.
    return SystemReason(errno);
}

std::string SystemReason(int errorCode)
{
    return std::strerror(errorCode);
}

#ifdef _WIN32
std::string WindowsReason(unsigned long code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0)
        // TRANSLATORS: said when Windows has no text for its error code {0}.
        return Fill(_("system error {0}"), {std::to_string(code)});
    std::wstring message(text, length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return Utf8FromPath(std::filesystem::path(message));
}
#endif

} // namespace kom
