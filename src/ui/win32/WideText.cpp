/*
 * Converts in two passes of MultiByteToWideChar: the first only measures, the second fills a
 * string of exactly that size.
 */
#include "ui/win32/WideText.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

std::wstring WideFromUtf8(std::string_view utf8)
{
    // MultiByteToWideChar fails on a length of zero, so without this an empty text would end in
    // the runtime_error below.
    if (utf8.empty())
        return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("text too long for the window");
    const int length = static_cast<int>(utf8.size());
    const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (wide <= 0)
        throw std::runtime_error("text cannot be converted for the window");
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, text.data(), wide);
    return text;
}
