// Choosing entries by name: shell-style patterns matched against whole
// entry names, and names compared as the file system compares them.
#pragma once

#include "platform/Translation.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kom {

// What every command says of a name or pattern that chooses no entry.
// TRANSLATORS: "entry" is a file inside the archive.
inline constexpr const char* kNoEntryMatches = N_("no entry matches this name or pattern");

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
// against many names. The pattern is read as runs of one-character tests
// between its "*"s: the run before the first "*" must begin the name, the
// run after the last must end it, and each run between them is taken at
// the first place it fits (which loses no match). A run is found by
// comparing it at each place when it is short, and otherwise by testing
// up to 64 of its characters at once for each character of the name
// (Shift-And), so that a match costs at most about the name's length times
// a run's length / 64 (plus the pattern's length once), never more: no
// backtracking over earlier runs, and a set is not read again at each place.
// A run whose tables would pass 4 MiB (many thousands of different
// characters between two stars) is compared at each place.
class CompiledPattern {
public:
    CompiledPattern(std::string_view pattern, bool ignoreCase);

    bool Matches(std::string_view name) const;
    // The same for a name already decoded: its code points as they are
    // (PatternKey without ignoreCase). With work, adds there the steps
    // taken (a character compared or a 64-bit word of the search updated),
    // for the bound above to be checked.
    bool MatchesCodePoints(const std::u32string& name, std::size_t* work = nullptr) const;
    // The key (PatternKey) of the one name the pattern matches when it
    // holds no "*", "?" or set, so that names can be looked up instead of
    // matched; nullopt otherwise.
    const std::optional<std::u32string>& LiteralKey() const { return literal_; }
    // The plain character (upper-cased with ignoreCase) that every name
    // it matches ends with, begins with, or holds somewhere; nullopt when
    // there is none.
    std::optional<char32_t> PlainLast() const;
    std::optional<char32_t> PlainFirst() const;
    std::optional<char32_t> PlainAnywhere() const;

private:
    // One character of the pattern: a plain one (upper-cased with
    // ignoreCase), "?", or a set (its ranges in ranges_).
    struct Test {
        enum class Kind : unsigned char { Plain, Any, Set } kind = Kind::Plain;
        bool negated = false;
        char32_t plain = 0;
        std::uint32_t firstRange = 0, endRange = 0;
    };
    // For each character, which tests of a run take it: one bit per test,
    // 64 tests to a word, for the ranges that begin at each of starts.
    struct RangeMasks {
        std::vector<char32_t> starts;       // ascending, the first 0
        std::vector<std::uint64_t> masks;   // words per range one after the other
    };
    struct RunSearch {
        std::size_t words = 0;
        RangeMasks asWritten;               // sets' ranges as written
        RangeMasks upperCased;              // plain characters and sets' ranges, upper-cased with ignoreCase
        std::vector<std::uint64_t> negated; // tests that are negated sets
        std::vector<std::uint64_t> any;     // tests that are "?"
    };
    // The tests between two stars; search indexes searches_ when the run
    // is long enough to be found by its tables.
    struct Run {
        static constexpr std::uint32_t kNoSearch = 0xFFFFFFFF;
        std::uint32_t first = 0, end = 0;
        std::uint32_t search = kNoSearch;
    };

    bool RunFitsAt(const Run& run, const std::u32string& name, std::size_t at, std::size_t& work) const;
    std::size_t FindRun(const Run& run, const std::u32string& name, std::size_t from, std::size_t to,
                        std::size_t& work) const;

    bool ignoreCase_;
    std::vector<Test> tests_;
    std::vector<std::pair<char32_t, char32_t>> ranges_;   // the sets' ranges, as written
    std::vector<Run> runs_;                               // one more than the pattern's "*"s
    std::vector<RunSearch> searches_;
    std::size_t fixedLength_ = 0;                         // characters the tests take
    std::optional<std::u32string> literal_;
};

// Many patterns, each compiled once and each different one kept once:
// whether a name matches any of them, and the first that it matches.
// Patterns without a wildcard are looked up, not matched, so that a list
// of thousands of plain names costs one lookup per name; a pattern that
// ends (or else begins) with a plain character is tried only on names that
// end (begin) with it, and one that holds a plain character somewhere only
// on names that hold it, so that a list of thousands of "*.ext" costs a
// name only the patterns of its own last character.
class PatternSet {
public:
    PatternSet(const std::vector<std::string>& patterns, bool ignoreCase);

    bool Matches(std::string_view name) const { return FirstMatch(name).has_value(); }
    // The index in patterns of the first pattern that matches name.
    std::optional<std::size_t> FirstMatch(std::string_view name) const;

    // The most steps (as MatchesCodePoints counts them) the whole set may
    // take for one name: this many for each of its characters, and as many
    // once more. Patterns the lookups cannot pass by (that begin and end
    // with "*" around a character the name holds) are otherwise tried one
    // after the other, and a long list of them costs the names times the
    // patterns.
    static constexpr std::size_t kStepsPerCharacter = 1024;
    struct BoundedMatch {
        std::optional<std::size_t> first;   // as FirstMatch, when not tooCostly
        bool tooCostly = false;             // the set would take more steps than its bound
        std::size_t steps = 0;              // the steps taken
    };
    // As FirstMatch, within the bound above: stops, tooCostly, once the
    // steps pass it.
    BoundedMatch FirstMatchWithin(std::string_view name) const;

private:
    using Wild = std::vector<std::pair<std::size_t, CompiledPattern>>;   // (index, pattern), by index

    // perCharacter 0: no bound.
    BoundedMatch Search(std::string_view name, std::size_t perCharacter) const;

    bool ignoreCase_;
    std::unordered_map<std::u32string, std::size_t> literal_;            // key -> first index
    std::unordered_map<char32_t, Wild> byLast_, byFirst_, byHeld_;       // by the plain character, upper-cased
    Wild other_;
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
