// Choosing entries by name: shell-style patterns matched against whole
// entry names, and names compared as the file system compares them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

// What every command says of a name or pattern that chooses no entry.
inline constexpr const char* kNoEntryMatches = "no entry matches this name or pattern";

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
// ignoreCase, letters of any script match in either case, as Windows
// compares names: both sides upper-cased by the table that orders members
// (UpperCase); a set's range also matches a character whose upper case
// lies in the upper-cased range.
bool MatchesPattern(std::string_view pattern, std::string_view name, bool ignoreCase = kNamesIgnoreCase);

// Whether two entry names are the same file's name: equal, or with
// ignoreCase equal after upper-casing (SameNameIgnoringCase).
bool SameName(std::string_view a, std::string_view b, bool ignoreCase = kNamesIgnoreCase);

// What a list of names and patterns chose among an archive's entry names.
struct NameSelection {
    std::vector<std::size_t> chosen;        // indexes into the names, in table order, each once
    std::vector<std::string> unmatched;     // operands that chose no name, in the order given
};

// Chooses among names (an archive's entry names, in table order) those
// that the operands give. An operand that is exactly some entry's name
// chooses the entries of that name and nothing else, even where it holds
// "*", "?" or "[" (so "a[1].txt" is the entry "a[1].txt", never "a1.txt");
// any other operand is a pattern (MatchesPattern with ignoreCase).
NameSelection SelectNames(const std::vector<std::string>& operands, const std::vector<std::string_view>& names,
                          bool ignoreCase = kNamesIgnoreCase);

} // namespace kom
