#include "cli/LineRedraw.h"
#include "cli/TerminalText.h"

#include <gtest/gtest.h>

#include <string>

namespace kom::cli {
namespace {

TEST(LineRedrawTest, WideCharactersTakeTwoColumns)
{
    struct Case {
        std::string text;
        std::size_t columns;
    };
    const Case cases[] = {
        {"", 0},
        {"verify a.kom: 1/2 entries", 25},
        {"中文.kom", 8},          // two Han characters, four ASCII
        {"ｋｏｍ", 6},            // full-width forms
        {"한글", 4},
        {"\xf0\xa0\x80\x80", 2},  // U+20000, beyond the first plane
        {"é", 1},
        {"bad\xff", 4},           // a byte that is no UTF-8 takes one column
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayColumns(c.text), c.columns) << c.text;
}

// Each row: the line shown before (its columns), the new line, and what is
// written, on a terminal that takes escapes and on one that does not.
TEST(LineRedrawTest, ANewLineCoversTheOldOneWithOrWithoutEscapes)
{
    struct Case {
        std::size_t shown;
        std::string line;
        std::string withEscapes;
        std::string plain;
    };
    const Case cases[] = {
        {0, "x: 1/9", "\r\033[Kx: 1/9", "\rx: 1/9"},
        {6, "x: 2/9", "\r\033[Kx: 2/9", "\rx: 2/9"},
        {20, "x: 9/9", "\r\033[Kx: 9/9", "\rx: 9/9" + std::string(14, ' ')},  // shorter: spaces over the rest
        {4, "x: 10/10", "\r\033[Kx: 10/10", "\rx: 10/10"},
        {10, "中文: 1", "\r\033[K中文: 1", "\r中文: 1" + std::string(3, ' ')},  // 7 columns, not 11 bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedrawnLine(c.line, c.shown, true), c.withEscapes) << c.line;
        EXPECT_EQ(RedrawnLine(c.line, c.shown, false), c.plain) << c.line;
        EXPECT_EQ(RedrawnLine(c.line, c.shown, false).find('\033'), std::string::npos) << c.line;
    }
}

TEST(LineRedrawTest, AClearedLineIsBlankWithTheCursorAtItsStart)
{
    EXPECT_EQ(ClearedLine(12, true), "\r\033[K");
    EXPECT_EQ(ClearedLine(5, false), "\r     \r");
    EXPECT_EQ(ClearedLine(0, false), "\r\r");
}

} // namespace
} // namespace kom::cli
