/*
 * Table-driven tests that pin down which names are refused as entry names and why. The checks
 * under test mostly return an optional reason: an empty result means the name passes, so each
 * table holds the expected presence of a reason, and a few extra lines check the wording. The
 * tables run from plain path safety, through device names and forbidden characters on Windows and
 * what XML can hold, to length limits and names with a special meaning to kom. The tests share no
 * state and can run in any order.
 */
#include "names/EntryName.h"
#include "platform/Error.h"
#include "platform/TempFile.h"
#include "platform/WriterLock.h"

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
    // The name with an embedded NUL is built with an explicit length, since a bare literal would
    // end at the NUL and test only "a". Bytes that are not UTF-8 and control characters pass here,
    // because this check looks only at what could alter a path.
    const Case cases[] = {
        {"", true},         {".", true},        {"..", true},        {"a/b", true},     {"/", true},
        {"a\\b", true},    {"c:x", true},      {std::string("a\0b", 3), true},        {"...", false},
        {".hidden", false}, {"a..b", false},    {"中文", false},     {"\xff\xfe", false}, {"\x1b]0;x\x07", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlainNameProblem(c.name).has_value(), c.problem) << c.name;
    // Entry names must also be text.
    EXPECT_THROW(CheckEntryName("\xff\xfe"), FormatError);
    // Only one or two dots alone are special; a third makes an ordinary name.
    EXPECT_NO_THROW(CheckEntryName("..."));
}

TEST(EntryNameTest, WindowsNameProblemFindsWhatWindowsCannotHold)
{
    struct Case {
        std::string name;
        bool problem;
    };
    // A device name counts in any letter case, with what follows the first dot and any spaces
    // before that dot ignored: "CON .txt" comes down to CON and "prn.tar.gz" to prn. COM and LPT
    // need exactly one digit, so "com10" passes, while superscript one, two and three (U+00B9,
    // U+00B2, U+00B3) count as digits.
    const Case cases[] = {
        {"a.txt", false},     {"con", true},        {"CON", true},         {"nul.txt", true},
        {"Com1.dat", true},   {"lpt9", true},       {"com0", true},        {"com10", false},
        {"console", false},   {"CON .txt", true},   {"nul.", true},        {"a?b", true},
        {"a*b", true},        {"a\"b", true},       {"a<b", true},         {"a>b", true},
        {"a|b", true},        {"trailing ", true},  {"trailing.", true},   {".hidden", false},
        {"中文 名.txt", false}, {"a&b'c.dat", false}, {"auxiliary.txt", false}, {"prn.tar.gz", true},
        {"LPT0.txt", true},   {"COM\u00B9", true},  {"lpt\u00B2.log", true}, {"Com\u00B3 .x", true},
        {"com\u00B4", false}, {"com\u2079", false}, {"CONIN$", true},      {"conout$.txt", true},
        {"CONIN$ ", true},    {"conin$..", true},   {"conin", false},      {"CONOUT$x", false},
        {"NUL ", true},       {"aux .txt", true},   {"tab\there", true},   {"line\nfeed", true},
        {"cr\r", true},       {"\x01start", true},  {"unit\x1f", true},    {"a:b", true},
        {"a\\b", true},       {"a/b", true},        {"del\x7f", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsNameProblem(c.name).has_value(), c.problem) << c.name;
    EXPECT_EQ(WindowsNameProblem("a\tb"), "Windows does not allow the control character U+0009 in file names");
    // The reason quotes the device part as the caller spelled it, without the extension.
    EXPECT_EQ(WindowsNameProblem("ConOut$.log"), "Windows reserves the name ConOut$ for a device");
}

// What the reader refuses, the packer refuses too; beyond that, the packer
// refuses what a table's XML cannot hold, so that every table it writes
// can be read back.
TEST(EntryNameTest, WhyUnsafeAndWhyNotStorable)
{
    struct Case {
        std::string name;
        bool unsafe;
        bool storable;
    };
    // Unsafe names are never storable, but the reverse does not hold: U+FFFE is valid UTF-8, yet
    // XML has no place for it. Tab, line feed and carriage return are the only characters below
    // U+0020 that XML 1.0 accepts.
    const Case cases[] = {
        {"a.txt", false, true},
        {"中文 名.txt", false, true},
        {"tab\there", false, true},
        {"line\nbreak\r", false, true},
        {"\x7F and \xC2\x85", false, true},           // DEL and NEL are XML characters
        {"\xEF\xBF\xBD", false, true},                 // U+FFFD
        {"\xF0\x9F\x98\x80", false, true},             // U+1F600, a surrogate pair in UTF-16
        {"\xF4\x8F\xBF\xBF", false, true},             // U+10FFFF
        {"", true, false},
        {".", true, false},
        {"..", true, false},
        {"a/b", true, false},
        {"a\\b", true, false},
        {"c:x", true, false},
        {std::string("n\0ul", 4), true, false},
        {"bad\xFF", true, false},
        {"\xED\xA0\x80", true, false},                 // a lone surrogate in UTF-8
        {"ctl\x01", false, false},
        {"esc\x1B", false, false},
        {"\x1F", false, false},
        {"\xEF\xBF\xBE", false, false},                // U+FFFE
        {"x\xEF\xBF\xBF", false, false},               // U+FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WhyUnsafe(c.name).has_value(), c.unsafe) << c.name;
        EXPECT_EQ(!WhyNotStorable(c.name).has_value(), c.storable) << c.name;
    }
    // An absent reason becomes an empty text, so the test fails here rather than reading an empty
    // optional.
    EXPECT_NE(WhyNotStorable("\xEF\xBF\xBE").value_or("").find("U+FFFE"), std::string::npos);
}

TEST(EntryNameTest, LongNameProblemFindsNamesTooLongForAFile)
{
    const std::string e_acute = "\xC3\xA9";          // 2 bytes, 1 UTF-16 unit
    const std::string emoji = "\xF0\x9F\x98\x80";    // 4 bytes, 2 UTF-16 units
    const auto repeat = [](const std::string& piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    struct Case {
        std::string name;
        const char* found;   // nullptr: no problem; else a word of the reason
    };
    // Two limits apply at once, 255 UTF-16 units and 255 UTF-8 bytes. When a name breaks both, the
    // reason gives the units: 128 emoji are 512 bytes and 256 units, and "256 UTF-16 units" is
    // expected.
    const Case cases[] = {
        {std::string(255, 'a'), nullptr},
        {std::string(256, 'a'), "256 UTF-16 units"},
        {repeat(e_acute, 127) + "a", nullptr},                   // 255 bytes
        {repeat(e_acute, 128), "256 bytes long in UTF-8"},       // 128 units: only Linux refuses it
        {repeat(e_acute, 255), "510 bytes long in UTF-8"},       // 255 units: Windows holds it
        {repeat(emoji, 63) + "abc", nullptr},                     // 255 bytes, 129 units
        {repeat(emoji, 128), "256 UTF-16 units"},                 // 512 bytes, 256 units
    };
    for (const Case& c : cases) {
        const std::optional<std::string> problem = LongNameProblem(c.name);
        // An assertion that ends the test on failure, because the next check dereferences the
        // optional whenever a reason is expected.
        ASSERT_EQ(problem.has_value(), c.found != nullptr) << c.name.size() << " bytes";
        if (c.found)
            EXPECT_NE(problem->find(c.found), std::string::npos) << *problem;
    }
}

TEST(EntryNameTest, NamesThatWouldSteerKomAreNoEntryNames)
{
    const struct {
        std::string name;
        bool refused;
    } cases[] = {
        {".komignore", true},
        {".KomIgnore", true},                    // Windows reads it as the ignore file
        {".komignore.txt", false},
        {"komignore", false},
        {".data.abcdefghij.tmp", true},          // kom's temporary-file form
        {".data.abcdefghij.tmp.txt", false},
        {"data.abcdefghij.tmp", false},
        {".notes.kom-lock", true},               // kom's lock-file form
        {".notes.kom-lock.txt", false},
        {"notes.kom-lock", false},
        {"a.txt", false},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> problem = SteeringNameProblem(c.name);
        EXPECT_EQ(problem.has_value(), c.refused) << c.name;
    }
    // Ties the literals in the table to the forms kom itself recognises: if either form changes,
    // this fails with a message saying that the table needs a new example.
    EXPECT_TRUE(IsTempFileName(".data.abcdefghij.tmp")) << "the case above no longer has the temporary form";
    EXPECT_TRUE(WriterLock::IsLockFileName(".notes.kom-lock")) << "the case above no longer has the lock form";
}

} // namespace
} // namespace kom
