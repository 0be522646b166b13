// The window speaks UTF-16 to Windows; the rest of the program's text is
// UTF-8.
#pragma once

#include <string>
#include <string_view>

// Invalid UTF-8 becomes U+FFFD; nothing is dropped.
std::wstring WideFromUtf8(std::string_view utf8);
