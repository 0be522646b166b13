// The font komdrop carries draws every fixed text of the window: no
// character of them is missing from it ("tofu"), whatever fonts the machine
// has. Needs fontconfig, not a display.
#include "ui/Messages.h"
#include "ui/fltk/ShippedFont.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace kom::ui {
namespace {

// The code points of UTF-8 text.
std::u32string CodePoints(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text.at(i + k)) & 0x3F);
        out.push_back(code);
        i += length;
    }
    return out;
}

TEST(ShippedFontTest, HoldsEveryCharacterOfEveryFixedText)
{
    const ShippedFont& font = ShippedFont::Load();
    std::size_t checked = 0;
    for (const std::string& text : FixedTexts()) {
        for (const char32_t code : CodePoints(text)) {
            if (code == U'\n')
                continue;
            ++checked;
            EXPECT_TRUE(font.Covers(code)) << "U+" << std::hex << static_cast<unsigned>(code) << " of \"" << text
                                           << "\" is missing: run tools/make_window_font.sh";
        }
    }
    EXPECT_GT(checked, 200u);
    // Not a stand-in for every character: a rare one is missing.
    EXPECT_FALSE(font.Covers(U'龘'));
}

TEST(ShippedFontTest, HoldsEveryCharacterOfTheWindowsCatalog)
{
    // Every translation of po/zh_CN.po, each followed by a NUL (msgexec).
    std::ifstream file(KOM_WINDOW_CATALOG_TEXTS, std::ios::binary);
    ASSERT_TRUE(file) << KOM_WINDOW_CATALOG_TEXTS;
    const std::string texts{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const ShippedFont& font = ShippedFont::Load();
    std::size_t checked = 0;
    std::size_t start = 0;
    for (std::size_t end = texts.find('\0'); end != std::string::npos; start = end + 1, end = texts.find('\0', start)) {
        const std::string text = texts.substr(start, end - start);
        for (const char32_t code : CodePoints(text)) {
            if (code < U' ')
                continue;
            ++checked;
            EXPECT_TRUE(font.Covers(code)) << "U+" << std::hex << static_cast<unsigned>(code) << " of \"" << text
                                           << "\" (po/zh_CN.po) is missing: run tools/make_window_font.sh";
        }
    }
    EXPECT_GT(checked, 0u);
}

TEST(ShippedFontTest, ItsFamilyNameFindsItAndNoInstalledFont)
{
    const ShippedFont& font = ShippedFont::Load();
    EXPECT_EQ(font.Family(), "komdrop WenQuanYi Micro Hei");
    // What Xft gets when FLTK asks for the family by name.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(font.Family().c_str()));
    ASSERT_NE(pattern, nullptr);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    ASSERT_NE(match, nullptr);
    FcChar8* file = nullptr;
    ASSERT_EQ(FcPatternGetString(match, FC_FILE, 0, &file), FcResultMatch);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file)).rfind("/proc/self/fd/", 0), 0u) << file;
    FcPatternDestroy(match);
    EXPECT_EQ(&ShippedFont::Load(), &font) << "loaded once";
}

} // namespace
} // namespace kom::ui
