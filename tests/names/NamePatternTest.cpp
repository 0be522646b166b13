#include "names/NamePattern.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kom {
namespace {

TEST(NamePatternTest, MatchesWholeNames)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool ignoreCase;
        bool matches;
    };
    const Case cases[] = {
        {"a.txt", "a.txt", false, true},
        {"a.txt", "a.txt.bak", false, false},        // whole names only
        {"a.txt", "xa.txt", false, false},
        {"*", "", false, true},
        {"*", "anything at all", false, true},
        {"*.lua", "init.lua", false, true},
        {"*.lua", "init.lua.bak", false, false},
        {"*.lua", ".lua", false, true},
        {"a*b*c", "aXXbYYbZZc", false, true},        // backtracking past a false b
        {"a*b*c", "aXXbYYc!", false, false},
        {"**x", "x", false, true},
        {"?", "a", false, true},
        {"?", "", false, false},
        {"?", "ab", false, false},
        {"?.txt", "中.txt", false, true},            // ? is one character, not one byte
        {"??.txt", "中.txt", false, false},
        {"[ab].dat", "b.dat", false, true},
        {"[ab].dat", "c.dat", false, false},
        {"[a-c]x", "bx", false, true},
        {"[a-c]x", "dx", false, false},
        {"[!a-c]x", "dx", false, true},
        {"[^a-c]x", "ax", false, false},
        {"[]]", "]", false, true},                   // ] first is plain
        {"[a-]x", "-x", false, true},                // - just before ] is plain
        {"[a-]x", "ax", false, true},
        {"[a-]x", "bx", false, false},
        {"[a-]x", "]x", false, false},
        {"[!]]", "a", false, true},
        {"[*?]", "*", false, true},                  // wildcards in a set are plain
        {"[*?]", "x", false, false},
        {"[中文]名", "文名", false, true},
        {"a[", "a[", false, true},                   // a [ without ] is plain
        {"a[b", "a[b", false, true},
        {"\\*", "*", false, true},
        {"\\*", "x", false, false},
        {"\\?x", "?x", false, true},
        {"*.TXT", "a.txt", false, false},
        {"*.TXT", "a.txt", true, true},
        {"[A-C].dat", "b.dat", true, true},
        {"[a-c].dat", "B.dat", true, true},
        {"[a-c].dat", "B.dat", false, false},
        {"Data.XML", "data.xml", true, true},
        // Letter case of every script, as Windows compares names.
        {"äBC.TXT", "Äbc.txt", true, true},
        {"äBC.TXT", "Äbc.txt", false, false},
        {"ΣΟΦΊΑ.*", "σοφία.txt", true, true},
        {"*ЖУК*", "мой жук.lua", true, true},
        {"[а-я]ук", "Жук", true, true},               // a range of lower-case letters takes capitals too
        {"[А-Я]ук", "жук", true, true},
        {"[а-я]ук", "Жук", false, false},
        {"é?", "ÉÉ", true, true},
        {"\\É", "é", true, true},
        {"ß", "SS", true, false},                     // one character is never two
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true, false}, // beyond the first 65,536 case stays
        {"[!ä]x", "Äx", true, false},
        {"[Z-a]", "_", true, true},                   // a range holds what lies in it, folded or not
        {"[Z-a]", "m", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesPattern(c.pattern, c.name, c.ignoreCase), c.matches)
            << "\"" << c.pattern << "\" against \"" << c.name << "\", ignoreCase " << c.ignoreCase;
}

TEST(NamePatternTest, ManyStarsStayQuick)
{
    // Each "*" tries every place once at most: this finishes at once.
    const std::string name(2000, 'a');
    EXPECT_FALSE(MatchesPattern("*a*a*a*a*a*a*a*a*a*a*b", name, false));
}

TEST(NamePatternTest, SameNameFollowsTheFileSystem)
{
    EXPECT_TRUE(SameName("Readme.TXT", "readme.txt", true));
    EXPECT_FALSE(SameName("Readme.TXT", "readme.txt", false));
    EXPECT_TRUE(SameName("中文", "中文", false));
    EXPECT_FALSE(SameName("a", "ab", true));
    EXPECT_TRUE(SameName("Äbc.txt", "äBC.TXT", true));
    EXPECT_FALSE(SameName("Äbc.txt", "äBC.TXT", false));
}

TEST(NamePatternTest, SelectNamesPrefersTheExactNameAndKeepsTableOrder)
{
    const std::vector<std::string_view> names = {"b.txt", "a[1].txt", "a1.txt", "Äbc.txt", "c.lua", "b.txt"};
    struct Case {
        std::vector<std::string> operands;
        bool ignoreCase;
        std::vector<std::size_t> chosen;
        std::vector<std::string> unmatched;
    };
    const Case cases[] = {
        {{"a[1].txt"}, false, {1}, {}},                       // the exact name, not the pattern's a1.txt
        {{"a[12].txt"}, false, {2}, {}},                      // no such name: a pattern
        {{"c.lua", "b.txt"}, false, {0, 4, 5}, {}},           // table order; both entries of a shared name
        {{"*.txt", "b.txt"}, false, {0, 1, 2, 3, 5}, {}},     // each entry once
        {{"x*", "c.lua", "y"}, false, {4}, {"x*", "y"}},      // unmatched in the order given
        {{"äBC.TXT"}, false, {}, {"äBC.TXT"}},
        {{"äBC.TXT"}, true, {3}, {}},
        {{"B.TXT"}, true, {0, 5}, {}},
        {{}, false, {}, {}},
    };
    for (const Case& c : cases) {
        const NameSelection selection = SelectNames(c.operands, names, c.ignoreCase);
        EXPECT_EQ(selection.chosen, c.chosen) << c.operands.size() << " operands, first \""
                                              << (c.operands.empty() ? "" : c.operands[0]) << "\"";
        EXPECT_EQ(selection.unmatched, c.unmatched);
    }
}

// A set of patterns, compiled once, plain names looked up: the same answer
// as matching each pattern in turn.
TEST(NamePatternTest, APatternSetMatchesAsItsPatternsDo)
{
    const std::vector<std::string> patterns = {"Thumbs.db", "*.bak", "a\\[1\\].txt", "a[1].txt", "Thumbs.db",
                                               "\xC3\xA4" "bc", "x?", "[", "trailing\\"};
    const std::vector<std::string> names = {"Thumbs.db", "THUMBS.DB", "x.bak", "X.BAK", "a[1].txt", "a1.txt",
                                            "\xC3\x84" "BC", "\xC3\xA4" "bc", "xy", "x", "[", "trailing\\",
                                            "other", "\xFF"};
    for (const bool ignoreCase : {false, true}) {
        const PatternSet set(patterns, ignoreCase);
        for (const std::string& name : names) {
            const bool any = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
                return MatchesPattern(pattern, name, ignoreCase);
            });
            EXPECT_EQ(set.Matches(name), any) << name << ", ignoreCase " << ignoreCase;
        }
    }
    EXPECT_FALSE(PatternSet({}, false).Matches("anything"));
}

} // namespace
} // namespace kom
