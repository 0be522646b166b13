#include "ops/NamePattern.h"

#include "ops/MemberOrder.h"
#include "ops/UpperCaseTable.h"

#include <cstddef>
#include <string>

namespace kom {

namespace {

// Code points of UTF-8 text; a byte that starts no valid sequence stands
// for itself, so that any text can be matched.
std::u32string CodePoints(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                                   : (lead >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= text.size();
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            // Each further byte adds six bits: C3 A9 starts as 0x03 and becomes 0x03 << 6 | 0x29 =
            // 0xE9.
            c = c << 6 | (next & 0x3F);
        }
        // Just one byte is consumed here, so the bytes after a broken lead are read afresh: E2 41
        // gives 0xDCE2 and then "A".
        if (!valid) {
            out.push_back(0xDC00 + lead); // an unpaired surrogate: never a character of valid text
            ++i;
        } else {
            out.push_back(c);
            i += length;
        }
    }
    return out;
}

// Upper-cased as Windows compares names: one UTF-16 code unit at a time,
// so that characters beyond the first 65,536 (two units) stay as they are.
char32_t Fold(char32_t c, bool ignoreCase)
{
    // The bound must be tested before the cast, which would drop the upper bits and fold U+10061
    // as if it were "a".
    return ignoreCase && c <= 0xFFFF ? UpperCase(static_cast<char16_t>(c)) : c;
}

// Matches c against the set that starts just after the "[" at p[start];
// sets end to the index after the closing "]". False with end = npos when
// the set has no closing "]".
bool MatchSet(const std::u32string& p, std::size_t start, char32_t c, bool ignoreCase, std::size_t& end)
{
    std::size_t i = start;
    const bool negated = i < p.size() && (p[i] == '!' || p[i] == '^');
    if (negated)
        ++i;
    bool matched = false;
    bool first = true;
    const char32_t folded = Fold(c, ignoreCase);
    // A "]" in first place is a member, so "[]a]" matches "]" or "a", while "[]" alone runs to the
    // end unclosed.
    while (i < p.size() && (first || p[i] != ']')) {
        first = false;
        const char32_t low = p[i++];
        char32_t high = low;
        // A "-" makes a range only when a member follows it; in "[a-]" it is a plain character.
        if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
            high = p[i + 1];
            i += 2;
        }
        // The unfolded test keeps ranges that folding turns round: "[_-a]" folds to "_" up to "A",
        // which is empty, yet it has to match "a".
        if ((low <= c && c <= high) || (Fold(low, ignoreCase) <= folded && folded <= Fold(high, ignoreCase)))
            matched = true;
    }
    if (i >= p.size()) {
        end = std::u32string::npos;
        return false;
    }
    end = i + 1;
    return matched != negated;
}

} // namespace

bool MatchesPattern(std::string_view patternText, std::string_view nameText, bool ignoreCase)
{
    const std::u32string p = CodePoints(patternText);
    const std::u32string n = CodePoints(nameText);
    std::size_t pi = 0;
    std::size_t ni = 0;
    // Where to go on after the last "*" when what followed it failed: the
    // "*" then takes one more character of the name.
    std::size_t starPattern = std::u32string::npos;
    std::size_t starName = 0;
    while (ni < n.size()) {
        if (pi < p.size()) {
            const char32_t c = p[pi];
            if (c == '*') {
                starPattern = ++pi;
                starName = ni;
                continue;
            }
            if (c == '?') {
                ++pi;
                ++ni;
                continue;
            }
            if (c == '[') {
                std::size_t end = 0;
                const bool matched = MatchSet(p, pi + 1, n[ni], ignoreCase, end);
                if (end != std::u32string::npos) {
                    if (matched) {
                        pi = end;
                        ++ni;
                        continue;
                    }
                } else if (n[ni] == '[') { // no closing "]": a plain "["
                    ++pi;
                    ++ni;
                    continue;
                }
            } else {
                const char32_t plain = c == '\\' && pi + 1 < p.size() ? p[pi + 1] : c;
                if (Fold(plain, ignoreCase) == Fold(n[ni], ignoreCase)) {
                    pi += c == '\\' && pi + 1 < p.size() ? 2 : 1;
                    ++ni;
                    continue;
                }
            }
        }
        if (starPattern == std::u32string::npos)
            return false;
        pi = starPattern;
        ni = ++starName;
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

bool SameName(std::string_view a, std::string_view b, bool ignoreCase)
{
    return a == b || (ignoreCase && SameNameIgnoringCase(a, b));
}

NameSelection SelectNames(const std::vector<std::string>& operands, const std::vector<std::string_view>& names,
                          bool ignoreCase)
{
    std::vector<bool> taken(names.size(), false);
    NameSelection selection;
    for (const std::string& operand : operands) {
        bool exact = false;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == operand)
                exact = taken[i] = true;
        bool matched = exact;
        for (std::size_t i = 0; !exact && i < names.size(); ++i)
            if (MatchesPattern(operand, names[i], ignoreCase))
                matched = taken[i] = true;
        if (!matched)
            selection.unmatched.push_back(operand);
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        if (taken[i])
            selection.chosen.push_back(i);
    return selection;
}

} // namespace kom
