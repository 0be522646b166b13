/*
 * Fixes the text forms of numbers: hex is written in lowercase with padding, and the decimal and
 * hex parsers take a text as a whole or return nothing, with no partial results.
 */
#include "format/NumberText.h"

#include <gtest/gtest.h>

namespace kom {
namespace {

TEST(NumberTextTest, HexIsLowercaseAndAtLeastFourDigits)
{
    EXPECT_EQ(HexText(0x1A2), "01a2");
    EXPECT_EQ(HexText(0xCA6598D0), "ca6598d0");
    EXPECT_EQ(HexText(0), "0000");
    EXPECT_EQ(HexText(0x40D978D8), "40d978d8");
    // Four digits is a minimum and not a step: five digits stay five, with no padding to six or
    // eight.
    EXPECT_EQ(HexText(0x12345), "12345");
}

TEST(NumberTextTest, ParseDecimalTakesOnlyWholeIntegers)
{
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Both ends of the 32-bit range are read and one past the upper end is refused, not wrapped.
    // The lowest value is written as a subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {"0", 0}, {"1058", 1058}, {"+7", 7}, {"-3", -3}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"2147483648", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {"12a", std::nullopt}, {" 12", std::nullopt}, {"1e3", std::nullopt},
        {"0x10", std::nullopt}, {"99999999999999999999", std::nullopt},
        // one sign at most, and a digit right after it
        {"+-5", std::nullopt}, {"-+5", std::nullopt}, {"++5", std::nullopt}, {"--5", std::nullopt},
        {"+", std::nullopt}, {"+ 5", std::nullopt}, {"- 5", std::nullopt}, {"5 ", std::nullopt},
        {"+0", 0}, {"-0", 0}, {"007", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberTextTest, ParseHex)
{
    EXPECT_EQ(ParseHex("e5fb0ab1"), 0xE5FB0AB1u);
    EXPECT_EQ(ParseHex("01A2"), 0x1A2u);
    EXPECT_EQ(ParseHex(""), std::nullopt);
    // Nine digits are more than 32 bits can hold.
    EXPECT_EQ(ParseHex("123456789"), std::nullopt);
    EXPECT_EQ(ParseHex("xyz"), std::nullopt);
    // The C function strtoul would take a sign, a leading space or the 0x prefix in base 16;
    // ParseHex must refuse them.
    for (const char* text : {"+5", "-5", "0x5", " 5", "5 ", "+-5"})
        EXPECT_EQ(ParseHex(text), std::nullopt) << text;
}

} // namespace
} // namespace kom
