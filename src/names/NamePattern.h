// Choosing entries by name: shell-style patterns matched against whole
// entry names, and names compared as the file system compares them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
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

// A name as patterns see it: its code points (a byte that starts no valid
// UTF-8 sequence stands for itself), upper-cased one UTF-16 code unit at a
// time with ignoreCase. Two names are one name to a pattern when their
// keys are equal.
std::u32string PatternKey(std::string_view name, bool ignoreCase);

// A pattern (as MatchesPattern reads it) decoded once, to be matched
// against many names.
class CompiledPattern {
public:
    CompiledPattern(std::string_view pattern, bool ignoreCase);

    bool Matches(std::string_view name) const;
    // The same for a name already decoded: its code points as they are
    // (PatternKey without ignoreCase).
    bool MatchesCodePoints(const std::u32string& name) const;
    // The key (PatternKey) of the one name the pattern matches when it
    // holds no "*", "?" or set, so that names can be looked up instead of
    // matched; nullopt otherwise.
    const std::optional<std::u32string>& LiteralKey() const { return literal_; }

private:
    std::u32string pattern_;
    bool ignoreCase_;
    std::optional<std::u32string> literal_;
};

// Many patterns, each compiled once and each different one kept once:
// whether a name matches any of them. Patterns without a wildcard are
// looked up, not matched, so that a list of thousands of plain names costs
// one lookup per name.
class PatternSet {
public:
    PatternSet(const std::vector<std::string>& patterns, bool ignoreCase);

    bool Matches(std::string_view name) const;

private:
    bool ignoreCase_;
    std::unordered_set<std::u32string> literal_;
    std::vector<CompiledPattern> wild_;
};

// A pattern that matches name and nothing else: "*", "?", "[" and "\"
// made plain.
std::string PlainPattern(std::string_view name);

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
// any other operand is a pattern (MatchesPattern with ignoreCase). Every
// command that chooses entries by name goes through here. An operand given
// twice counts once; names are looked up, not matched, for operands that
// hold no wildcard, and each name is decoded once for all the others.
NameSelection SelectNames(const std::vector<std::string>& operands, const std::vector<std::string_view>& names,
                          bool ignoreCase = kNamesIgnoreCase);

// The entry that a name given by the user stands for, as SelectNames
// chooses by it taken as a plain name (PlainPattern): of the entries it
// chooses, the last in the table (the one an unpack leaves); nullopt when
// it chooses none.
std::optional<std::size_t> LastNamed(std::string_view name, const std::vector<std::string_view>& names,
                                     bool ignoreCase = kNamesIgnoreCase);

} // namespace kom
