// Choosing entries by name: shell-style patterns matched against whole
// entry names, and names compared as the file system compares them.
#pragma once

#include <string_view>

namespace kom {

// On Windows, names that differ only in letter case are one file.
#ifdef _WIN32
constexpr bool kNamesIgnoreCase = true;
#else
constexpr bool kNamesIgnoreCase = false;
#endif

// Whether the whole of name matches pattern: "*" matches any run of
// characters (also none), "?" exactly one character, "[...]" one character
// of the set ("a-z" ranges, "!" or "^" first negates; "]" first and every
// other character in it are plain); elsewhere "\" makes the next character
// plain, and anything else matches itself. A "["
// without its "]" is plain. Characters are UTF-8 code points. With
// ignoreCase, the letters A-Z and a-z match either case.
bool MatchesPattern(std::string_view pattern, std::string_view name, bool ignoreCase = kNamesIgnoreCase);

// Whether two entry names are the same file's name.
bool SameName(std::string_view a, std::string_view b, bool ignoreCase = kNamesIgnoreCase);

} // namespace kom
