/*
 * Converts text between UTF-8, UTF-16 and the system's paths. DecodeUtf8At holds the rules for a
 * valid sequence; IsValidUtf8 steps through a text with it, and Utf16FromUtf8 puts each multi-byte
 * sequence to IsValidUtf8 before it decodes the bits itself. The UTF-16 conversions replace what
 * is malformed and go on, whereas DecodeUtf8At reports it by a length of 0.
 */
#include "platform/Utf8Path.h"

#include "platform/Translation.h"

#ifdef _WIN32
#include <windows.h>

#include <climits>
#include <stdexcept>
#endif

namespace kom {

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    // The u8string marks the bytes as UTF-8; from plain char, Windows would read them in the
    // process's code page.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

Utf8Character DecodeUtf8At(std::string_view text, std::size_t at)
{
    // Read unchecked: at must be less than text.size().
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return {};
    }
    if (at + length > text.size())
        return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (next & 0x3F);
    }
    // The smallest code each length may carry, indexed by length. C0 80 decodes to 0, below the
    // 0x80 that two bytes start at, and is refused as overlong.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, length};
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = DecodeUtf8At(text, i).length;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::u16string Utf16FromUtf8(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut short by the end of the text makes a shorter substr and fails here as
        // well. Only the lead byte is passed, so E2 82 41 gives U+FFFD twice and then "A".
        if (length > 1 && !IsValidUtf8(utf8.substr(i, length))) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // The shifted mask keeps the lead byte's own bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        // A stray continuation byte (0x80 to 0xBF) was given length 1 above and is replaced here.
        if (length == 1 && lead >= 0x80) {
            out.push_back(u'\uFFFD');
        } else if (code >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        // The ++i takes the low surrogate along, so the loop does not meet it again as an unpaired
        // one.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        else if (code >= 0xD800 && code < 0xE000)
            code = 0xFFFD;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

#ifdef _WIN32
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf8FromPath(std::filesystem::path(argv[i])));
    return arguments;
}

std::wstring WideFromUtf8(std::string_view utf8)
{
    // MultiByteToWideChar fails on a length of 0, which would otherwise end in the exception
    // below.
    if (utf8.empty())
        return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error(_("text too long for the window"));
    const int length = static_cast<int>(utf8.size());
    // The first call only measures. With the length given, no terminating zero is counted, so wide
    // is the exact size of the result.
    const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (wide <= 0)
        throw std::runtime_error(_("text cannot be converted for the window"));
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, text.data(), wide);
    return text;
}
#endif

} // namespace kom
