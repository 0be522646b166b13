/*
 * Checks the rules for entry names against tables of good and bad examples. The two problem
 * functions return an empty optional for an acceptable name, while CheckEntryName throws
 * FormatError.
 */
#include "format/EntryName.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace kom {
namespace {

TEST(EntryNameTest, PlainNameProblemRefusesWhatCouldReachAnotherFolder)
{
    struct Case {
        std::string name;
        bool problem;
    };
    // The explicit length of 3 keeps the null byte inside the name. Bytes that are not UTF-8 and
    // control characters pass this check, which looks at path meaning only.
    const Case cases[] = {
        {"", true},         {".", true},        {"..", true},        {"a/b", true},     {"/", true},
        {"a\\b", true},    {"c:x", true},      {std::string("a\0b", 3), true},        {"...", false},
        {".hidden", false}, {"a..b", false},    {"中文", false},     {"\xff\xfe", false}, {"\x1b]0;x\x07", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlainNameProblem(c.name).has_value(), c.problem) << c.name;
    // Entry names must also be text.
    EXPECT_THROW(CheckEntryName("\xff\xfe"), FormatError);
    EXPECT_NO_THROW(CheckEntryName("..."));
}

TEST(EntryNameTest, WindowsNameProblemFindsWhatWindowsCannotHold)
{
    struct Case {
        std::string name;
        bool problem;
    };
    // Device names match in either case and with extensions, as in "prn.tar.gz", and a space
    // before the dot does not hide one. The whole stem must match, so "console" and "com10" pass.
    const Case cases[] = {
        {"a.txt", false},     {"con", true},        {"CON", true},         {"nul.txt", true},
        {"Com1.dat", true},   {"lpt9", true},       {"com0", false},       {"com10", false},
        {"console", false},   {"CON .txt", true},   {"nul.", true},        {"a?b", true},
        {"a*b", true},        {"a\"b", true},       {"a<b", true},         {"a>b", true},
        {"a|b", true},        {"trailing ", true},  {"trailing.", true},   {".hidden", false},
        {"中文 名.txt", false}, {"a&b'c.dat", false}, {"auxiliary.txt", false}, {"prn.tar.gz", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsNameProblem(c.name).has_value(), c.problem) << c.name;
}

} // namespace
} // namespace kom
