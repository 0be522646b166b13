/*
 * Holds three text encoders to exact output. TerminalText copies ordinary UTF-8 and spells the
 * rest as visible escapes, JsonString makes a quoted JSON string with U+FFFD for bytes that do not
 * decode, and ColumnText shows escapes too, then pads or cuts to a width. Tables of cases fix the
 * exact forms, and a sweep over byte triples checks what must hold even when the input is not
 * text.
 */
#include "cli/TerminalText.h"
#include "platform/Utf8Path.h"

#include <gtest/gtest.h>

#include <string>

namespace kom::cli {
namespace {

TEST(TerminalTextTest, WhatATerminalWouldActOnIsMadeVisible)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"中文 名.txt", "中文 名.txt"},
        {"\x1b]0;owned\x07.txt", "\\x1b]0;owned\\x07.txt"},   // retitles a terminal
        {"a\rb\nc\td", "a\\x0db\\x0ac\\x09d"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"del\x7f", "del\\x7f"},
        {"\xc2\x9b" "31m", "\\u009b31m"},                      // C1 CSI
        {"\xc2\x85", "\\u0085"},                               // C1 next line
        {"\xe2\x80\xae" "txt.exe", "\\u202etxt.exe"},          // right-to-left override
        {"\xe2\x80\xa8", "\\u2028"},                           // line separator
        {"\xe2\x81\xa6x", "\\u2066x"},                         // isolate
        {"bad\xff\xfe", "bad\\xff\\xfe"},                      // not UTF-8
        {"\xc3", "\\xc3"},                                     // cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                            // overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                   // surrogate
        {"\xc2\xa0", "\xc2\xa0"},                              // no-break space stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalText(c.text), c.shown) << c.shown;
}

// Whatever the bytes, the shown text holds no control byte and is UTF-8.
TEST(TerminalTextTest, NoByteSequenceGetsThrough)
{
    for (unsigned a = 0; a < 256; ++a) {
        // A step of 3 keeps the sweep short, with 86 values of b for each a. The fixed third byte
        // 0x80 is a continuation byte, which completes some sequences and is stray in others.
        for (unsigned b = 0; b < 256; b += 3) {
            const std::string text = {static_cast<char>(a), static_cast<char>(b), '\x80'};
            const std::string shown = TerminalText(text);
            ASSERT_TRUE(IsValidUtf8(shown)) << a << " " << b;
            for (const char c : shown)
                ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << a << " " << b;
            ASSERT_EQ(shown.find("\xc2\x9b"), std::string::npos);
            const std::string json = JsonString(text);
            ASSERT_TRUE(IsValidUtf8(json)) << a << " " << b;
            for (const char c : json)
                ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20) << a << " " << b;
        }
    }
}

TEST(TerminalTextTest, JsonStringIsAlwaysValidUtf8Json)
{
    struct Case {
        std::string text;
        std::string json;
    };
    // Each undecodable byte gets its own replacement: E4 B8, a character cut short, gives two. The
    // literal "\xff" "e5fb" is split because a hex escape takes in every hex digit that follows
    // it.
    const Case cases[] = {
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t", "\"\\n\\r\\t\""},
        {"\x1b]0;x\x07", "\"\\u001b]0;x\\u0007\""},
        {"\x7f\xc2\x9b", "\"\\u007f\\u009b\""},
        {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
        {"中文", "\"中文\""},
        {"\xff" "e5fb\xfe", "\"\\ufffde5fb\\ufffd\""},
        {"\xe4\xb8", "\"\\ufffd\\ufffd\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonString(c.text), c.json) << c.json;
}

TEST(TerminalTextTest, ColumnTextFitsItsWidth)
{
    struct Case {
        std::string text;
        std::size_t width;
        std::string column;
    };
    // Width counts characters after escaping, and the ellipsis takes one place. ESC[2J becomes
    // seven visible characters and gets one space; with ESC[H behind it there are thirteen, so
    // seven stay and the ellipsis follows.
    const Case cases[] = {
        {"e5fb0ab1", 8, "e5fb0ab1"},
        {"ab", 8, "ab      "},
        {"", 3, "   "},
        {"0123456789abcdef", 8, "0123456\u2026"},
        {"\x1b[2J", 8, "\\x1b[2J "},
        {"\x1b[2J\x1b[H", 8, "\\x1b[2J\u2026"},
        {"中文中文中文中文中文", 8, "中文中文中文中\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColumnText(c.text, c.width), c.column) << c.text;
}

} // namespace
} // namespace kom::cli
