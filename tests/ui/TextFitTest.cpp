#include "ui/TextFit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kom::ui {
namespace {

// Ten pixels a character, twenty for a wide (CJK) one: as a font does.
int FakeWidth(std::string_view text)
{
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length == 3 ? 20 : 10;
        i += length;
    }
    return width;
}

using Lines = std::vector<std::string>;

TEST(TextFitTest, LongLinesBreakAtSpacesSeparatorsOrCjkAndNeverPassTheWidth)
{
    struct Case {
        std::string text;
        int width;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"short", 100, {"short"}},
        {"one two three four", 100, {"one two", "three four"}},
        {"/home/user/game/data.kom: bad", 120, {"/home/user/", "game/data.", "kom: bad"}},
        // A closing mark stays with the character before it.
        {"有 14 个文件损坏，其余已解包", 160, {"有 14 个文件损", "坏，其余已解包"}},
        {"要覆盖吗？", 80, {"要覆盖", "吗？"}},
        {"「data」中有", 90, {"「data」", "中有"}},
        // A name breaks after "_" rather than inside a word.
        {"savegame_backup.kom", 100, {"savegame_", "backup.kom"}},
        // A break that would leave almost nothing on its line is not taken.
        {"ab cdefghijklmnop", 100, {"ab cdefghi", "jklmnop"}},
        {"ab_cdefghijklmnop", 100, {"ab_cdefghi", "jklmnop"}},
        // No break anywhere: between characters.
        {"abcdefghijklmnop", 50, {"abcde", "fghij", "klmno", "p"}},
        // Lines of their own stay so, blank ones too.
        {"a\n\nb", 100, {"a", "", "b"}},
        // Narrower than one character: one a line, never an endless loop.
        {"中文", 5, {"中", "文"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Lines lines = WrapLines(c.text, c.width, FakeWidth);
        EXPECT_EQ(lines, c.lines);
        for (const std::string& line : lines) {
            if (line.size() > 3) {   // more than one character
                EXPECT_LE(FakeWidth(line), c.width) << line;
            }
        }
    }
}

TEST(TextFitTest, NamesAreCutWithAnEllipsisToFit)
{
    EXPECT_EQ(CutToWidth("data", 40, FakeWidth), "data");
    EXPECT_EQ(CutToWidth("data.Kom", 60, FakeWidth), "data…");   // "…" is 20 wide here
    EXPECT_EQ(CutToWidth("数据文件夹", 70, FakeWidth), "数据…");
    EXPECT_EQ(CutToWidth("abc", 5, FakeWidth), "…");
}

TEST(TextFitTest, TheOutcomeCutsTheNameFirstAndTheLeadOnlyWhenItDoesNotFitAlone)
{
    // The name drawn twice as wide as the lead: each part measured as it is drawn.
    const TextWidth wide = [](std::string_view text) { return 2 * FakeWidth(text); };
    struct Case {
        std::string lead;
        std::string name;
        int width;
        OutcomeParts parts;
    };
    const std::vector<Case> cases = {
        {"done ", "data", 130, {"done ", "data"}},          // 50 + 80: fits
        {"done ", "data.Kom", 130, {"done ", "da…"}},       // the name cut to the 80 left
        {"done ", "data", 90, {"done ", "…"}},              // room for "…" (40) and no more
        {"done ", "data", 89, {"done ", ""}},               // no room for "…": the lead alone
        {"done ", "data", 39, {"d…", ""}},                  // and cut where it does not fit
        {"done ", "", 50, {"done ", ""}},                   // no name: the lead as it is
        {"done ", "", 40, {"do…", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lead + c.name + " in " + std::to_string(c.width));
        const OutcomeParts parts = FitOutcome(c.lead, c.name, c.width, FakeWidth, wide);
        EXPECT_EQ(parts.lead, c.parts.lead);
        EXPECT_EQ(parts.name, c.parts.name);
    }
}

TEST(TextFitTest, BoxTextStaysInsideTheWorkAreaLessItsMargins)
{
    EXPECT_EQ(BoxTextWidth(1920, 40), kMaxBoxTextWidth);
    EXPECT_EQ(BoxTextWidth(400, 40), 400 - 2 * kBoxMargin - 40);
    EXPECT_GE(BoxTextWidth(10, 40), 1);
}

TEST(TextFitTest, ABoxIsCentredAndMovedOnlyAsFarAsTheWorkAreaNeeds)
{
    struct Case {
        int centre, size, start, length, edge;
    };
    const Case cases[] = {
        {500, 200, 0, 1000, 400},    // centred
        {50, 200, 0, 1000, 0},       // past the start: at the start
        {950, 200, 0, 1000, 800},    // past the end: ends at the end
        {300, 200, 40, 480, 200},    // an area that does not begin at 0
        {500, 200, 40, 480, 320},
        {60, 200, 40, 480, 40},
        {500, 1200, 0, 1000, 0},     // larger than the area: where the area begins
        {500, 1200, 40, 480, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentredEdge(c.centre, c.size, c.start, c.length), c.edge)
            << c.centre << " " << c.size << " " << c.start << " " << c.length;
}

TEST(TextFitTest, BoxTextTakesNoMoreLinesThanTheWorkAreaHolds)
{
    EXPECT_EQ(BoxTextLines(700, 100, 16), (700 - 2 * kBoxMargin - 100) / 16);
    EXPECT_EQ(BoxTextLines(100, 100, 16), 1);   // less room than one line: one all the same
    EXPECT_EQ(BoxTextLines(700, 100, 0), 700 - 2 * kBoxMargin - 100);

    struct Case {
        std::string text;
        int maxLines;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"one two three", 3, {"one two", "three"}},            // fits: as wrapped
        {"a\nb\nc", 3, {"a", "b", "c"}},                        // exactly as many
        {"a\nb\nc\nd", 3, {"a", "b", "…"}},                      // one more: the last gives way
        {"one two three four five six", 2, {"one two", "…"}},  // wrapped lines count
        {"a\nb", 1, {"…"}},
        {"a\nb", 0, {"…"}},                                     // never no line at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BoxLines(c.text, 100, c.maxLines, FakeWidth), c.lines);
    }
}

} // namespace
} // namespace kom::ui
