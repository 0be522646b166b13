#include "cli/HelpLayout.h"
#include "cli/TerminalText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kom::cli {
namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(HelpLayoutTest, WideCharactersFillTwoColumns)
{
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"archive", 7},
        {"存档", 4},
        {"「data」", 8},             // corner brackets are wide
        {"（FileTime）", 12},        // so are fullwidth parentheses
        {"用法：", 6},
        {"data.kom → data", 15},     // an arrow is not
        {"…", 1},
        {"\xff" "a", 2},             // a byte that is not UTF-8 takes one column
    };
    for (const auto& [text, columns] : cases)
        EXPECT_EQ(DisplayColumns(text), columns) << text;
}

// English text breaks at spaces only, between words, as it always did.
TEST(HelpLayoutTest, EnglishBreaksAtSpacesWithinTheWidth)
{
    const std::string word = "abcdefghi";   // 9 columns: 8 words and 7 spaces fill 79
    const std::string text = Repeated(word + " ", 8) + "tail";
    EXPECT_EQ(LaidOut("", 0, text), Repeated(word + " ", 7) + word + "\ntail\n");
    EXPECT_EQ(LaidOut("  first ", 4, "one two\nthree"), "  first one two three\n");
    // A word longer than a line stands alone.
    EXPECT_EQ(LaidOut("", 2, "a " + std::string(90, 'x') + " b"), "a\n  " + std::string(90, 'x') + "\n  b\n");
    // A bracketed group of a usage line never breaks.
    const std::string usage = std::string(70, 'u') + " [-o DIR|--output DIR]";
    EXPECT_EQ(LaidOut("", 4, usage, true), std::string(70, 'u') + "\n    [-o DIR|--output DIR]\n");
}

// Chinese text, which has no spaces, breaks between its characters, each
// two columns wide: 39 fill 78 columns, a 40th would make 80.
TEST(HelpLayoutTest, ChineseBreaksBetweenCharactersWithinTheWidth)
{
    const std::vector<std::string> lines = Lines(LaidOut("", 0, Repeated("存", 100)));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], Repeated("存", 39));
    EXPECT_EQ(lines[1], Repeated("存", 39));
    EXPECT_EQ(lines[2], Repeated("存", 22));
    // One ASCII column more still fits in 79.
    EXPECT_EQ(LaidOut("", 0, "a" + Repeated("存", 39)), "a" + Repeated("存", 39) + "\n");
    // Latin words inside Chinese text stay whole, and a line may break
    // between them and the Chinese characters around them.
    const std::vector<std::string> mixed = Lines(LaidOut("", 0, Repeated("存", 38) + "data.kom" + "档"));
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0], Repeated("存", 38));
    EXPECT_EQ(mixed[1], "data.kom档");
    // Continuation lines begin with the indent, and count it.
    const std::vector<std::string> indented = Lines(LaidOut("  -j N    ", 10, Repeated("线", 50)));
    ASSERT_EQ(indented.size(), 2u);
    EXPECT_EQ(indented[0], "  -j N    " + Repeated("线", 34));
    EXPECT_EQ(indented[1], std::string(10, ' ') + Repeated("线", 16));
}

// A line never begins with closing punctuation nor ends with opening
// punctuation: the character beside it goes to the next line with it.
TEST(HelpLayoutTest, PunctuationStaysWithItsCharacter)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"，", "closing comma"}, {"。", "full stop"}, {"）", "closing parenthesis"}, {"」", "closing bracket"},
        {"：", "colon"},
    };
    for (const auto& [mark, what] : cases) {
        // The mark would be the 40th character: the 39th goes down with it.
        const std::vector<std::string> lines = Lines(LaidOut("", 0, Repeated("存", 39) + mark + "档"));
        ASSERT_EQ(lines.size(), 2u) << what;
        EXPECT_EQ(lines[0], Repeated("存", 38)) << what;
        EXPECT_EQ(lines[1], "存" + mark + "档") << what;
    }
    for (const std::string& mark : {"（", "「"}) {
        // The opening mark would end the first line: it goes down with the
        // character it opens.
        const std::vector<std::string> lines = Lines(LaidOut("", 0, Repeated("存", 38) + mark + "档案"));
        ASSERT_EQ(lines.size(), 2u) << mark;
        EXPECT_EQ(lines[0], Repeated("存", 38)) << mark;
        EXPECT_EQ(lines[1], mark + "档案") << mark;
    }
}

TEST(HelpLayoutTest, ParagraphsAreLaidOutApartWithAnEmptyLineBetween)
{
    EXPECT_EQ(LaidOutParagraphs("one\ntwo\n\n三四"), "one two\n\n三四\n");
}

} // namespace
} // namespace kom::cli
