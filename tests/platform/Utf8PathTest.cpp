#include "platform/Utf8Path.h"

#include <gtest/gtest.h>

#include <string>

namespace kom {
namespace {

TEST(Utf8PathTest, IsValidUtf8AcceptsTextAndRefusesEveryMalformedSequence)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII.txt", true},
        {"中文 名.txt", true},
        {"\xc3\xa9", true},                 // é, two bytes
        {"\xf0\x9f\x98\x80", true},         // U+1F600, four bytes
        {"\xf4\x8f\xbf\xbf", true},         // U+10FFFF, the last code point
        {"\xef\xbf\xbe", true},             // U+FFFE is UTF-8 (the table rules are elsewhere)
        {"\x80", false},                    // a lone continuation byte
        {"\xc3", false},                    // a lead byte at the end
        {"\xe4\xb8", false},                // a three-byte sequence cut short
        {"\xc3\x28", false},                // a lead byte before ASCII
        {"\xc0\xaf", false},                // an overlong "/"
        {"\xe0\x80\xaf", false},            // an overlong "/", three bytes
        {"\xf0\x80\x80\xaf", false},        // an overlong "/", four bytes
        {"\xed\xa0\x80", false},            // a surrogate (U+D800)
        {"\xed\xbf\xbf", false},            // a surrogate (U+DFFF)
        {"\xf4\x90\x80\x80", false},        // past U+10FFFF
        {"\xf8\x88\x80\x80\x80", false},    // a five-byte form
        {"\xff", false},
        {std::string("a\0b", 3), true},     // NUL is UTF-8 (names refuse it elsewhere)
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(Utf8PathTest, NamesCrossToPathsAndBackUnchanged)
{
    for (const std::string text : {"a.txt", "中文 名.txt", "a&b'c\"<>.dat", ".hidden", "Ελληνικά ß.kom",
                                   "\xf0\x9f\x98\x80 emoji", "dir/file", "with space "}) {
        EXPECT_EQ(Utf8FromPath(PathFromUtf8(text)), text);
        // The path holds the characters, not the bytes: one name, one part.
        if (text.find('/') == std::string::npos)
            EXPECT_EQ(Utf8FromPath(PathFromUtf8(text).filename()), text);
    }
}

TEST(Utf8PathTest, AsciiLowerTouchesOnlyAsciiLetters)
{
    EXPECT_EQ(AsciiLower("DATA.KOM"), "data.kom");
    EXPECT_EQ(AsciiLower("Ärger.KoM"), "Ärger.kom");
    EXPECT_EQ(AsciiLower("[@Z`]"), "[@z`]");
    EXPECT_EQ(AsciiLower(std::string("\xc3\x84", 2)), std::string("\xc3\x84", 2));
}

TEST(Utf8PathTest, Utf16FromUtf8GivesCodeUnits)
{
    EXPECT_EQ(Utf16FromUtf8("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), u"a\u00E9\u4E2D\U0001F600");
    EXPECT_EQ(Utf16FromUtf8("\xEF\xBF\xBF"), u"\uFFFF");
    EXPECT_EQ(Utf16FromUtf8(""), u"");
    // Each byte that begins no valid sequence is one U+FFFD.
    EXPECT_EQ(Utf16FromUtf8("x\xFF\xC3y"), u"x\uFFFD\uFFFDy");
    EXPECT_EQ(Utf16FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(Utf8PathTest, Utf8FromUtf16IsTheInverse)
{
    for (const char* text : {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xEF\xBF\xBF", "", "\x7F\xDF\xBF\xE0\xA0\x80"})
        EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(text)), text);
    // An unpaired surrogate is no character.
    EXPECT_EQ(Utf8FromUtf16(u"x\xD800y\xDC00"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

} // namespace
} // namespace kom
