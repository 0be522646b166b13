// The one place where file names cross between the table's UTF-8 text and
// the system's own path form (bytes on POSIX, UTF-16 on Windows).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

std::filesystem::path PathFromUtf8(std::string_view utf8);

// The path as UTF-8 text; bytes that are not valid UTF-8 on POSIX are
// passed through unchanged (use IsValidUtf8 to refuse them).
std::string Utf8FromPath(const std::filesystem::path& path);

bool IsValidUtf8(std::string_view text);

// The character that starts at text[at]: its code point and its length in
// bytes; length 0 when the bytes there are not valid UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, past U+10FFFF).
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Character DecodeUtf8At(std::string_view text, std::size_t at);

// Valid UTF-8 text as UTF-16 code units (characters past U+FFFF as
// surrogate pairs). Each byte that does not begin a valid sequence becomes
// U+FFFD.
std::u16string Utf16FromUtf8(std::string_view utf8);

// UTF-16 code units as UTF-8, the inverse of Utf16FromUtf8; an unpaired
// surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view utf16);

// The text with ASCII letters lower-cased; every other byte as it was.
std::string AsciiLower(std::string_view text);

#ifdef _WIN32
// A program's wide command line as UTF-8 strings, without the program name.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);

// UTF-8 text for the window, as UTF-16. Unlike a path, any text converts:
// invalid UTF-8 (a refused entry name in a message) becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
#endif

} // namespace kom
