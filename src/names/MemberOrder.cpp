/*
 * Compares UTF-8 names by their upper-cased UTF-16 units, both for the storing order and for
 * telling whether names differ only in letter case.
 */
#include "names/MemberOrder.h"

#include "names/UpperCaseTable.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <string>

namespace kom {

bool StoredBefore(std::string_view utf8a, std::string_view utf8b)
{
    const std::u16string a = Utf16FromUtf8(utf8a);
    const std::u16string b = Utf16FromUtf8(utf8b);
    const auto upperLess = [](char16_t x, char16_t y) { return UpperCase(x) < UpperCase(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upperLess))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upperLess))
        return false;
    // Names that fold alike are ordered here: "A.txt" comes before "a.txt", since 0x41 is below
    // 0x61. Without this step they would compare as equal, and a sort could leave them in either
    // order.
    return a < b;
}

bool SameNameIgnoringCase(std::string_view utf8a, std::string_view utf8b)
{
    return UpperCaseKey(utf8a) == UpperCaseKey(utf8b);
}

std::u16string UpperCaseKey(std::string_view utf8)
{
    std::u16string units = Utf16FromUtf8(utf8);
    for (char16_t& unit : units)
        unit = UpperCase(unit);
    return units;
}

std::string HeldInOtherCase(std::string_view held)
{
    return Fill(_("the archive holds \"{0}\", the same name but for letter case; Windows takes them for one file"),
                {held});
}

} // namespace kom
