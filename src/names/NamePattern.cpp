#include "names/NamePattern.h"

#include "names/MemberOrder.h"
#include "names/UpperCaseTable.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
            c = c << 6 | (next & 0x3F);
        }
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
    while (i < p.size() && (first || p[i] != ']')) {
        first = false;
        const char32_t low = p[i++];
        char32_t high = low;
        if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
            high = p[i + 1];
            i += 2;
        }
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

// Whether the whole of n matches p, both decoded (see MatchesPattern).
bool Match(const std::u32string& p, const std::u32string& n, bool ignoreCase)
{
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

// The key of the one name p matches, when p holds no wildcard and no set.
std::optional<std::u32string> LiteralKeyOf(const std::u32string& p, bool ignoreCase)
{
    std::u32string key;
    for (std::size_t pi = 0; pi < p.size(); ++pi) {
        char32_t c = p[pi];
        if (c == '*' || c == '?')
            return std::nullopt;
        if (c == '[') {
            std::size_t end = 0;
            MatchSet(p, pi + 1, 0, false, end);
            if (end != std::u32string::npos)
                return std::nullopt;
        } else if (c == '\\' && pi + 1 < p.size()) {
            c = p[++pi];
        }
        key.push_back(Fold(c, ignoreCase));
    }
    return key;
}

} // namespace

std::u32string PatternKey(std::string_view name, bool ignoreCase)
{
    std::u32string key = CodePoints(name);
    for (char32_t& c : key)
        c = Fold(c, ignoreCase);
    return key;
}

CompiledPattern::CompiledPattern(std::string_view pattern, bool ignoreCase)
    : pattern_(CodePoints(pattern)), ignoreCase_(ignoreCase), literal_(LiteralKeyOf(pattern_, ignoreCase))
{
}

bool CompiledPattern::Matches(std::string_view name) const
{
    return MatchesCodePoints(CodePoints(name));
}

bool CompiledPattern::MatchesCodePoints(const std::u32string& name) const
{
    return Match(pattern_, name, ignoreCase_);
}

bool MatchesPattern(std::string_view pattern, std::string_view name, bool ignoreCase)
{
    return CompiledPattern(pattern, ignoreCase).Matches(name);
}

PatternSet::PatternSet(const std::vector<std::string>& patterns, bool ignoreCase) : ignoreCase_(ignoreCase)
{
    std::unordered_set<std::string_view> seen;
    for (const std::string& text : patterns) {
        if (!seen.insert(text).second)
            continue;
        CompiledPattern pattern(text, ignoreCase);
        if (pattern.LiteralKey())
            literal_.insert(*pattern.LiteralKey());
        else
            wild_.push_back(std::move(pattern));
    }
}

bool PatternSet::Matches(std::string_view name) const
{
    if (literal_.empty() && wild_.empty())
        return false;
    const std::u32string decoded = PatternKey(name, false);
    if (!literal_.empty()) {
        std::u32string key = decoded;
        for (char32_t& c : key)
            c = Fold(c, ignoreCase_);
        if (literal_.count(key))
            return true;
    }
    return std::any_of(wild_.begin(), wild_.end(),
                       [&](const CompiledPattern& pattern) { return pattern.MatchesCodePoints(decoded); });
}

std::string PlainPattern(std::string_view name)
{
    std::string pattern;
    pattern.reserve(name.size());
    for (const char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    return pattern;
}

bool SameName(std::string_view a, std::string_view b, bool ignoreCase)
{
    return a == b || (ignoreCase && SameNameIgnoringCase(a, b));
}

NameSelection SelectNames(const std::vector<std::string>& operands, const std::vector<std::string_view>& names,
                          bool ignoreCase)
{
    // Each operand once, in the order first given.
    std::vector<std::string_view> given;
    {
        std::unordered_set<std::string_view> seen;
        for (const std::string& operand : operands)
            if (seen.insert(operand).second)
                given.emplace_back(operand);
    }
    // Operands that are exactly some name; the others are patterns.
    std::unordered_map<std::string_view, std::size_t> exact;   // operand -> its place in given
    {
        std::unordered_map<std::string_view, std::size_t> place;
        for (std::size_t g = 0; g < given.size(); ++g)
            place.emplace(given[g], g);
        for (std::size_t i = 0; !place.empty() && i < names.size(); ++i)
            if (const auto found = place.find(names[i]); found != place.end()) {
                exact.insert(*found);
                place.erase(found);
            }
    }
    // The others: looked up by key where they hold no wildcard, else matched.
    std::unordered_map<std::u32string, std::vector<std::size_t>> literal;
    std::vector<std::pair<CompiledPattern, std::size_t>> wild;
    for (std::size_t g = 0; g < given.size(); ++g) {
        if (exact.count(given[g]))
            continue;
        CompiledPattern pattern(given[g], ignoreCase);
        if (pattern.LiteralKey())
            literal[*pattern.LiteralKey()].push_back(g);
        else
            wild.emplace_back(std::move(pattern), g);
    }

    std::vector<bool> used(given.size(), false);
    NameSelection selection;
    std::u32string decoded;
    for (std::size_t i = 0; i < names.size(); ++i) {
        bool taken = false;
        if (const auto found = exact.find(names[i]); found != exact.end())
            taken = used[found->second] = true;
        if (!literal.empty() || !wild.empty()) {
            decoded = PatternKey(names[i], false);
            if (!literal.empty()) {
                std::u32string key = decoded;
                for (char32_t& c : key)
                    c = Fold(c, ignoreCase);
                if (const auto found = literal.find(key); found != literal.end())
                    for (const std::size_t g : found->second)
                        taken = used[g] = true;
            }
            for (const auto& [pattern, g] : wild)
                if (pattern.MatchesCodePoints(decoded))
                    taken = used[g] = true;
        }
        if (taken)
            selection.chosen.push_back(i);
    }
    for (std::size_t g = 0; g < given.size(); ++g)
        if (!used[g])
            selection.unmatched.emplace_back(given[g]);
    return selection;
}

std::optional<std::size_t> LastNamed(std::string_view name, const std::vector<std::string_view>& names,
                                     bool ignoreCase)
{
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            last = i;
    if (last)
        return last;
    const NameSelection selection = SelectNames({PlainPattern(name)}, names, ignoreCase);
    if (selection.chosen.empty())
        return std::nullopt;
    return selection.chosen.back();
}

} // namespace kom
