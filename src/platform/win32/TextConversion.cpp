// GB18030 through the system's code page 54936.
#include "platform/TextConversion.h"

#include <climits>
#include <windows.h>

namespace kom {
namespace {

constexpr UINT kGb18030CodePage = 54936;
// GBK, GB18030's two-byte part: every Windows has 54936, but Wine (8.0)
// does not, and there GBK reads all but GB18030's four-byte characters.
constexpr UINT kGbkCodePage = 936;

UINT ChineseCodePage()
{
    static const UINT codePage = IsValidCodePage(kGb18030CodePage) ? kGb18030CodePage : kGbkCodePage;
    return codePage;
}

std::optional<std::wstring> Widen(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        return std::wstring();
    if (bytes.size() > INT_MAX)
        return std::nullopt;
    const char* data = reinterpret_cast<const char*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    const int wide = MultiByteToWideChar(ChineseCodePage(), MB_ERR_INVALID_CHARS, data, size, nullptr, 0);
    if (wide <= 0)
        return std::nullopt;
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    if (MultiByteToWideChar(ChineseCodePage(), MB_ERR_INVALID_CHARS, data, size, text.data(), wide) != wide)
        return std::nullopt;
    return text;
}

} // namespace

std::optional<std::string> Gb18030ToUtf8(std::span<const unsigned char> bytes, bool allowCutEnd)
{
    std::optional<std::wstring> wide = Widen(bytes);
    // A character is at most 4 bytes: a cut one leaves at most 3 behind.
    for (std::size_t cut = 1; !wide && allowCutEnd && cut <= 3 && cut <= bytes.size(); ++cut)
        wide = Widen(bytes.first(bytes.size() - cut));
    if (!wide)
        return std::nullopt;
    if (wide->empty())
        return std::string();
    const int size = static_cast<int>(wide->size());
    const int narrow = WideCharToMultiByte(CP_UTF8, 0, wide->data(), size, nullptr, 0, nullptr, nullptr);
    if (narrow <= 0)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(narrow), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide->data(), size, text.data(), narrow, nullptr, nullptr);
    return text;
}

} // namespace kom
