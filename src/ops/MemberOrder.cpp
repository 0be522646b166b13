/*
 * Gives names a storing order that ignores letter case first. Both UTF-8 names are turned into
 * UTF-16 and compared unit by unit through a fixed upper-casing rule, so the order depends on no
 * locale; names still equal are told apart by their unconverted units.
 */
#include "ops/MemberOrder.h"

#include <algorithm>
#include <string>

namespace kom {

namespace {

std::u16string ToUtf16(std::string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        char32_t code = lead;
        std::size_t length = 1;
        if (lead >= 0xF0) {
            code = lead & 0x07;
            length = 4;
        } else if (lead >= 0xE0) {
            code = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xC0) {
            code = lead & 0x1F;
            length = 2;
        }
        // The bound on i + k keeps a sequence cut short at the end of text from being read past
        // it.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        // Characters past 0xFFFF become two units: U+1F600 gives 0xD83D, 0xDE00, and so sorts
        // before U+FF01, though its code point is larger.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

char16_t Upper(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return c - 0x20;
    if (c < 0x80)
        return c;
    // 0xF7 lies among the letters but is the division sign, so it stays as it is.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A))
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    // Final sigma shares its capital with 0x3C3, which the range above takes to 0x3A3 too.
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    // Capitals are the even units here (0x101 becomes 0x100), but the odd ones in the ranges below
    // (0x13A becomes 0x139).
    if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && (c & 1))
        return c - 1;
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !(c & 1))
        return c - 1;
    return c;
}

} // namespace

bool StoredBefore(std::string_view utf8a, std::string_view utf8b)
{
    const std::u16string a = ToUtf16(utf8a);
    const std::u16string b = ToUtf16(utf8b);
    const auto upperLess = [](char16_t x, char16_t y) { return Upper(x) < Upper(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upperLess))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upperLess))
        return false;
    // Reached when the names differ at most in case: "A" (0x41) goes before "a" (0x61), and
    // identical names give false, as a sort's comparison must.
    return a < b;
}

} // namespace kom
