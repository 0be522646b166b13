#include "platform/win32/SystemPath.h"

#include <windows.h>

#include <string_view>

namespace kom {
namespace {

bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool IsDevice(std::wstring_view path)
{
    return StartsWith(path, L"\\\\.\\");
}

bool IsExtended(std::wstring_view path)
{
    return StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\??\\");
}

// An extended path in the one form the system takes it in: the prefix
// "\\?\" ("\??\" is the same prefix in the system's own namespace) and
// "\" between the parts. The system does not turn "/" into "\" in an
// extended path; kom does, so that every command reads the same operand
// alike.
std::wstring NormalisedExtended(std::wstring_view path)
{
    std::wstring text = L"\\\\?\\" + std::wstring(path.substr(4));
    for (wchar_t& c : text)
        if (c == L'/')
            c = L'\\';
    return text;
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
    // Already absolute, and taken literally: no "." or ".." is resolved.
    if (IsExtended(text))
        return NormalisedExtended(text);
    if (IsDevice(text))
        return text;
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

bool NamesDevice(const std::filesystem::path& path)
{
    const std::optional<std::wstring> full = FullPath(path);
    return full && IsDevice(*full);
}

std::wstring SystemPath(const std::filesystem::path& path)
{
    const std::wstring& text = path.native();
    if (IsExtended(text))
        return NormalisedExtended(text);
    if (IsDevice(text))
        return text;
    const std::optional<std::wstring> full = FullPath(path);
    if (!full || (text.size() < kLongPath && full->size() < kLongPath))
        return text;
    // A device's name ("nul.kom" in any folder) resolves to the device
    // itself, which no extended form may name otherwise.
    if (IsDevice(*full))
        return *full;
    // A network path (two separators, server, share) or a drive path.
    if (full->size() >= 2 && IsSeparator((*full)[0]) && IsSeparator((*full)[1]))
        return L"\\\\?\\UNC\\" + full->substr(2);
    if (full->size() >= 3 && (*full)[1] == L':' && IsSeparator((*full)[2]))
        return L"\\\\?\\" + *full;
    return text;
}

} // namespace kom
