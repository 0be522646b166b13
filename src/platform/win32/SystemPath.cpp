#include "platform/win32/SystemPath.h"

#include <windows.h>

#include <string_view>

namespace kom {
namespace {

bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// "\\?\" and "\??\" (extended) and "\\.\" (device) paths go to the system
// as they are.
bool IsExtendedOrDevice(std::wstring_view path)
{
    return StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\??\\") || StartsWith(path, L"\\\\.\\");
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

} // namespace

std::optional<std::wstring> FullPath(const std::filesystem::path& path)
{
    const std::wstring& text = path.native();
    if (text.empty())
        return std::nullopt;
    std::wstring full(text.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return std::nullopt;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length); // too small: length counts the terminating zero
    }
}

std::wstring SystemPath(const std::filesystem::path& path)
{
    const std::wstring& text = path.native();
    if (IsExtendedOrDevice(text))
        return text;
    const std::optional<std::wstring> full = FullPath(path);
    if (!full || (text.size() < kLongPath && full->size() < kLongPath))
        return text;
    // A network path (two separators, server, share) or a drive path.
    if (full->size() >= 2 && IsSeparator((*full)[0]) && IsSeparator((*full)[1]))
        return L"\\\\?\\UNC\\" + full->substr(2);
    if (full->size() >= 3 && (*full)[1] == L':' && IsSeparator((*full)[2]))
        return L"\\\\?\\" + *full;
    return text;
}

} // namespace kom
