/*
 * Checks the matching of names against wildcard patterns, and the plain comparison of two names.
 * Most of the rules sit in a table of pattern, name, letter-case flag and expected answer, which
 * one loop runs through. A second test guards the running time on a pattern with many stars.
 */
#include "ops/NamePattern.h"

#include <gtest/gtest.h>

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
    // Many rows come in pairs that differ in one detail, so a new rule is best added with both a
    // match and a near miss.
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
    };
    // EXPECT lets the loop go on after a failure, and the message repeats the row, as the line
    // number is the same for all.
    for (const Case& c : cases)
        EXPECT_EQ(MatchesPattern(c.pattern, c.name, c.ignoreCase), c.matches)
            << "\"" << c.pattern << "\" against \"" << c.name << "\", ignoreCase " << c.ignoreCase;
}

TEST(NamePatternTest, ManyStarsStayQuick)
{
    // Each "*" tries every place once at most: this finishes at once.
    const std::string name(2000, 'a');
    // The name has no b, so no way of sharing out its 2000 letters among the stars can succeed. A
    // matcher that tried all the combinations would not finish in any useful time.
    EXPECT_FALSE(MatchesPattern("*a*a*a*a*a*a*a*a*a*a*b", name, false));
}

// The flag is passed in rather than taken from the platform, so both ways of comparing are tested
// everywhere.
TEST(NamePatternTest, SameNameFollowsTheFileSystem)
{
    EXPECT_TRUE(SameName("Readme.TXT", "readme.txt", true));
    EXPECT_FALSE(SameName("Readme.TXT", "readme.txt", false));
    EXPECT_TRUE(SameName("中文", "中文", false));
    // A name that is only the beginning of the other is not the same name.
    EXPECT_FALSE(SameName("a", "ab", true));
}

} // namespace
} // namespace kom
