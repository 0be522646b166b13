#include "names/NamePattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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
        // Bytes that are not UTF-8 stand for themselves, never for the
        // character an over-long form, a surrogate or a code point past
        // U+10FFFF would spell.
        {"a\xC1\xAA", "aj", false, false},            // an over-long "j"
        {"a\xC1\xAA", "AJ", true, false},
        {"a\xC0\xAA", "abc", false, false},           // an over-long "*"
        {"\xC0\xBF", "a", false, false},              // an over-long "?"
        {"\xE0\x81\xAA", "j", false, false},          // three bytes for "j"
        {"\xF0\x80\x81\xAA", "j", false, false},     // four bytes for "j"
        {"\xED\xA0\x80", "\xED\xA0\x80", false, true}, // a surrogate: the same bytes only
        {"?\xA0\x80", "\xED\xA0\x80", false, true},   // ... each a character of its own
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80", false, true},   // past U+10FFFF
        {"????", "\xF4\x90\x80\x80", false, true},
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

// The matcher held to a plain model: patterns read by recursion, straight
// from their description, on short random patterns and names of a few
// letters (also long runs between stars, which the matcher finds by its
// tables: more than 16 and more than 64 characters).
bool ModelSet(const std::u32string& p, std::size_t i, char32_t c, char32_t (*up)(char32_t), std::size_t& end)
{
    const bool negated = i < p.size() && (p[i] == '!' || p[i] == '^');
    i += negated ? 1 : 0;
    bool in = false;
    for (bool first = true; i < p.size() && (first || p[i] != ']'); first = false) {
        const char32_t low = p[i];
        char32_t high = low;
        if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
            high = p[i + 2];
            i += 3;
        } else {
            ++i;
        }
        in = in || (low <= c && c <= high) || (up(low) <= up(c) && up(c) <= up(high));
    }
    end = i < p.size() ? i + 1 : std::u32string::npos;
    return in != negated;
}

bool ModelMatch(const std::u32string& p, std::size_t pi, const std::u32string& n, std::size_t ni,
                char32_t (*up)(char32_t))
{
    if (pi == p.size())
        return ni == n.size();
    if (p[pi] == '*')
        return ModelMatch(p, pi + 1, n, ni, up) || (ni < n.size() && ModelMatch(p, pi, n, ni + 1, up));
    if (ni == n.size())
        return false;
    if (p[pi] == '?')
        return ModelMatch(p, pi + 1, n, ni + 1, up);
    if (p[pi] == '[') {
        std::size_t end = 0;
        const bool in = ModelSet(p, pi + 1, n[ni], up, end);
        if (end != std::u32string::npos)
            return in && ModelMatch(p, end, n, ni + 1, up);
        return n[ni] == '[' && ModelMatch(p, pi + 1, n, ni + 1, up);
    }
    const std::size_t width = p[pi] == '\\' && pi + 1 < p.size() ? 2 : 1;
    return up(p[pi + width - 1]) == up(n[ni]) && ModelMatch(p, pi + width, n, ni + 1, up);
}

std::string Utf8(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {   // the letters below are all under U+0800
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(NamePatternTest, TheMatcherAgreesWithAPlainModel)
{
    // Upper-casing of the few letters used: a, b and ä have capitals.
    const auto up = [](char32_t c) -> char32_t { return c == 'a' ? 'A' : c == 'b' ? 'B' : c == 0xE4 ? 0xC4 : c; };
    const auto same = [](char32_t c) { return c; };
    const std::u32string patternLetters = U"ab\u00e4A*?[]!^-\\";
    const std::u32string nameLetters = U"abA\u00e4\u00c4[]-!";
    const std::u32string sets[] = {U"[A-a]", U"[!a]", U"[]a]", U"[a-]", U"[^A-a]", U"[\u00e4]", U"?", U"A", U"\u00e4"};
    // Each kind of test inside a run long enough for the tables (71
    // characters: two words), before and after the 64th, against every
    // letter of a name.
    for (const std::u32string& set : sets)
        for (const std::size_t before : {20, 66})
            for (const char32_t c : nameLetters) {
                const std::u32string pattern = U"*" + std::u32string(before, 'a') + set + std::u32string(70 - before, 'a') + U"*";
                const std::u32string name = U"xy" + std::u32string(before, 'a') + c + std::u32string(70 - before, 'a') + U"z";
                for (const bool ignoreCase : {false, true})
                    ASSERT_EQ(MatchesPattern(Utf8(pattern), Utf8(name), ignoreCase),
                              ModelMatch(pattern, 0, name, 0, ignoreCase ? +up : +same))
                        << Utf8(set) << " at " << before << " against " << Utf8(std::u32string(1, c))
                        << ", ignoreCase " << ignoreCase;
            }
    std::mt19937 random(20270103);
    const auto pick = [&](const std::u32string& from) { return from[random() % from.size()]; };
    for (int round = 0; round < 20000; ++round) {
        std::u32string pattern, name;
        const bool long_ = round % 4 == 0;
        const std::size_t patternLength = long_ ? 10 + random() % 150 : random() % 9;
        for (std::size_t i = 0; i < patternLength; ++i) {
            if (long_ && random() % 20 == 0)
                pattern += sets[random() % std::size(sets)];
            else
                pattern += long_ && random() % 30 != 0 ? (random() % 3 ? U'a' : U'?') : pick(patternLetters);
        }
        const std::size_t nameLength = long_ ? random() % 260 : random() % 8;
        for (std::size_t i = 0; i < nameLength; ++i)
            name += long_ && random() % 20 != 0 ? U'a' : pick(nameLetters);
        if (long_ && random() % 2)
            name += U'b';
        for (const bool ignoreCase : {false, true}) {
            const bool expected = ModelMatch(pattern, 0, name, 0, ignoreCase ? +up : +same);
            ASSERT_EQ(MatchesPattern(Utf8(pattern), Utf8(name), ignoreCase), expected)
                << "\"" << Utf8(pattern) << "\" against \"" << Utf8(name) << "\", ignoreCase " << ignoreCase;
        }
    }
}

// The cost of a match is bounded by the name's length times a run's length
// / 64 (a word of 64 tests at a time), plus the pattern once: the shapes
// below cost the name times the pattern (or that times the pattern again)
// to a matcher that tries each place or reads a set again at each place.
TEST(NamePatternTest, AMatchCostsAboutTheNameTimesARunOver64)
{
    const std::size_t n = 1'000'000;
    const struct {
        std::string pattern;
        std::string name;
        bool matches;
    } cases[] = {
        {"*" + std::string(997, 'a') + "b*", std::string(n, 'a'), false},
        {"*" + std::string(997, 'a') + "b*", std::string(n, 'a') + "b", true},
        {"*" + std::string(998, '?') + "b*", std::string(n, 'a'), false},
        {"*" + std::string(997, '[') + "b*", std::string(n, '['), false},   // each "[" has no "]": plain
        {"*[a]" + std::string(300, 'a') + "[!a]*", std::string(n, 'a'), false},
        {"*a*a*a*a*a*a*a*a*a*a*b", std::string(n, 'a'), false},
        {"*" + std::string(997, 'a') + "b", std::string(n, 'a'), false},
    };
    for (const auto& c : cases) {
        const CompiledPattern pattern(c.pattern, false);
        std::u32string name(c.name.begin(), c.name.end());
        std::size_t work = 0;
        EXPECT_EQ(pattern.MatchesCodePoints(name, &work), c.matches) << c.pattern.substr(0, 12);
        const std::size_t words = (c.pattern.size() + 63) / 64;
        EXPECT_LE(work, 2 * (name.size() * words + c.pattern.size())) << c.pattern.substr(0, 12);
    }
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

// The first pattern that a name matches, wherever the set keeps it: looked
// up (plain), by its last or first plain character, or among the others.
TEST(NamePatternTest, APatternSetNamesTheFirstPatternThatMatches)
{
    const std::vector<std::string> patterns = {"*.dat", "file?.dat", "file1.dat", "f*", "[f]*", "*", "file1.dat",
                                               "*.DAT"};
    const struct {
        const char* name;
        bool ignoreCase;
        std::optional<std::size_t> first;
    } cases[] = {
        {"file1.dat", false, 0},   // "*.dat" (by its last character) before the plain name
        {"file1.txt", false, 3},   // "f*" (by its first character) before "[f]*" and "*"
        {"g", false, 5},
        {"", false, 5},
        {"FILE1.DAT", false, 5},   // "*.DAT" is later than "*"
        {"FILE1.DAT", true, 0},
        {"F", true, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatternSet(patterns, c.ignoreCase).FirstMatch(c.name), c.first)
            << c.name << ", ignoreCase " << c.ignoreCase;
    const std::vector<std::string> held = {"*1*", "*e*", "*[0-9]*", "*l*"};   // by a character held, then the others
    EXPECT_EQ(PatternSet(held, false).FirstMatch("file1.dat"), 0u);
    EXPECT_EQ(PatternSet(held, false).FirstMatch("file.dat"), 1u);
    EXPECT_EQ(PatternSet(held, false).FirstMatch("a2"), 2u);
    EXPECT_EQ(PatternSet(held, false).FirstMatch("al"), 3u);
    EXPECT_EQ(PatternSet(held, true).FirstMatch("FILE.DAT"), 1u);
    EXPECT_EQ(PatternSet(held, false).FirstMatch("FILE.DAT"), std::nullopt);
    // The held character folded both ways: Windows' names differ in case.
    EXPECT_EQ(PatternSet({"*E*"}, true).FirstMatch("file.dat"), 0u);
    EXPECT_EQ(PatternSet({"*e*"}, true).FirstMatch("FILE.DAT"), 0u);
    const std::vector<std::string> late = {"x*", "*y", "?z", "file1.dat", "*.dat"};
    EXPECT_EQ(PatternSet(late, false).FirstMatch("file1.dat"), 3u);
    EXPECT_EQ(PatternSet(late, false).FirstMatch("a.dat"), 4u);
    EXPECT_EQ(PatternSet(late, false).FirstMatch("a.txt"), std::nullopt);
}

// However many patterns the lookups cannot pass by, the whole set takes at
// most kStepsPerCharacter steps for each character of a name (and as many
// once more), and says so when it would take more; a list of the usual
// shapes stays far from it.
TEST(NamePatternTest, TheWholeSetTakesAtMostItsStepsPerCharacterOfAName)
{
    std::vector<std::string> hostile;
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (std::size_t i = 0; i < 20000; ++i)
        hostile.push_back(std::string("*[!") + letters[i % 26] + "]N.q" + letters[i / 26 % 26] +
                          letters[i / 676 % 26] + "[!" + letters[i / 17576 % 26] + "]*");
    const std::string name = "N.q" + std::string(236, '0') + ".dat";
    const PatternSet set(hostile, false);
    const PatternSet::BoundedMatch bounded = set.FirstMatchWithin(name);
    EXPECT_TRUE(bounded.tooCostly);
    EXPECT_FALSE(bounded.first.has_value());
    // Past the bound by one pattern's steps at most: a run of 8 tests
    // compared at each place of the name.
    EXPECT_LE(bounded.steps, (name.size() + 1) * PatternSet::kStepsPerCharacter + 8 * name.size());
    EXPECT_EQ(set.FirstMatch(name), std::nullopt) << "unbounded, the set still answers";

    std::vector<std::string> usual = {"*.bak", "*~", ".*.swp", "Thumbs.db", "*cache*", "build/*", "*.o"};
    for (int i = 0; i < 1000; ++i)
        usual.push_back("*.x" + std::to_string(i));
    for (int i = 0; i < 1000; ++i)
        usual.push_back("gone" + std::to_string(i) + ".dat");
    const PatternSet everyday(usual, true);
    for (const std::string& file : {std::string("texture_cache_01.dds"), std::string("main.lua"),
                                    std::string("notes.txt~"), std::string("gone7.dat"), std::string("a.x999")}) {
        const PatternSet::BoundedMatch within = everyday.FirstMatchWithin(file);
        EXPECT_FALSE(within.tooCostly) << file;
        EXPECT_EQ(within.first, everyday.FirstMatch(file)) << file;
        EXPECT_LE(within.steps, 64 * (file.size() + 1)) << file;
    }
}

} // namespace
} // namespace kom
