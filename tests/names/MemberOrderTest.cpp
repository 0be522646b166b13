#include "names/MemberOrder.h"
#include "names/UpperCaseTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kom {
namespace {

TEST(MemberOrderTest, SortsAsWindowsListsAnNtfsFolder)
{
    std::vector<std::string> names = {"b.txt", "_x", "A.txt", "a.txt", "Zeta", "10", "2", "中文", "Ärger", "émile",
                                      "[1]", "~tilde", ".hidden"};
    std::sort(names.begin(), names.end(), StoredBefore);
    const std::vector<std::string> expected = {".hidden", "10", "2", "A.txt", "a.txt", "b.txt", "Zeta", "[1]",
                                               "_x", "~tilde", "Ärger", "émile", "中文"};
    EXPECT_EQ(names, expected);
}

// Letters compare by their capitals across every script, not only the few
// blocks a hand-written rule would cover; a code unit without a one-unit
// capital ("ß", a surrogate) compares as itself.
TEST(MemberOrderTest, LettersOfEveryScriptCompareByTheirCapitals)
{
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"ά", "Β"},        // U+03AC (accented alpha) is U+0386, before beta
        {"ё", "Ж"},        // U+0451 is U+0401, inside the basic Cyrillic capitals
        {"ѣa", "Ѣb"},      // U+0463 is U+0462 (Cyrillic beyond the basic block)
        {"ḁa", "Ḁb"},      // U+1E01 is U+1E00 (Latin Extended Additional)
        {"ᾈa", "ᾀb"},      // U+1F80 is U+1F88, a one-unit simple mapping
        {"ǅ", "ǆ"},        // both are U+01C4: equal, then by their own units
        {"ա", "Բ"},        // Armenian U+0561 is U+0531
        {"ⓐ", "Ⓑ"},        // circled letters U+24D0 is U+24B6
        {"ı", "J"},        // dotless i is I
        {"ſ", "T"},        // long s is S
        {"ß", "ẞ"},        // ß has no one-unit capital: U+00DF before U+1E9E
        {"Z", "ß"},
        {"A\xF0\x90\x90\x80", "a\xF0\x90\x90\xA8"}, // U+10400, U+10428: surrogates stay, DC00 before DC28
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(StoredBefore(c.before, c.after)) << c.before << " before " << c.after;
        EXPECT_FALSE(StoredBefore(c.after, c.before)) << c.after << " not before " << c.before;
    }
}

TEST(MemberOrderTest, UpperCaseIsOneUnitToOneUnit)
{
    EXPECT_EQ(UpperCase(u'a'), u'A');
    EXPECT_EQ(UpperCase(u'A'), u'A');
    EXPECT_EQ(UpperCase(u'\u00FF'), u'\u0178');
    EXPECT_EQ(UpperCase(u'\u00B5'), u'\u039C');
    EXPECT_EQ(UpperCase(u'\u1D79'), u'\uA77D'); // a difference past 2^15
    EXPECT_EQ(UpperCase(u'\u00DF'), u'\u00DF');
    EXPECT_EQ(UpperCase(char16_t{0xD801}), char16_t{0xD801});
    EXPECT_EQ(UpperCase(u'\uFF41'), u'\uFF21');
    EXPECT_EQ(UpperCase(u'\uFFFF'), u'\uFFFF');
    EXPECT_EQ(UpperCase(u'\u0000'), u'\u0000');
}

TEST(MemberOrderTest, SameNameIgnoringCaseUpperCasesEachCodeUnit)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"data.kom", "DATA.KOM", true}, {"\xC3\xA4", "\xC3\x84", true},   // ä Ä
        {"a", "b", false},              {"a", "a ", false},
        {"\xC3\x9F", "SS", false},      // ß is one code unit; Windows does not expand it
        {"\xD0\xB4", "\xD0\x94", true},  // д Д
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;
}

} // namespace
} // namespace kom
