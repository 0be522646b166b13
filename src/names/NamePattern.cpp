/*
 * Matches names against wildcard patterns and picks names by operands that may be exact names or
 * patterns. CompiledPattern turns a pattern into one test per character, grouped into runs between
 * stars, and matches code points that have not been folded, since it folds them itself. PatternSet
 * files many patterns by a character they require, so that Search tries only those a name could
 * match, and reports the lowest index. SelectNames and LastNamed give an exact name precedence
 * over any reading as a pattern.
 */
#include "names/NamePattern.h"

#include "names/MemberOrder.h"
#include "names/UpperCaseTable.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace kom {

namespace {

// Code points of UTF-8 text; a byte that starts no valid sequence (strict
// UTF-8, DecodeUtf8At: no over-long form, surrogate or code point past
// U+10FFFF) stands for itself, so that any text can be matched and no
// such byte is ever taken for the character it would spell.
std::u32string CodePoints(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character c = DecodeUtf8At(text, i);
        if (c.length == 0) {
            out.push_back(0xDC00 + static_cast<unsigned char>(text[i])); // an unpaired surrogate: never in valid text
            ++i;
        } else {
            out.push_back(c.code);
            i += c.length;
        }
    }
    return out;
}

// UpperCase of the ASCII characters, looked up once: most names are
// ASCII, and a pattern folds each of their characters.
const std::array<char16_t, 0x80> kAsciiUpperCase = [] {
    std::array<char16_t, 0x80> upper{};
    for (char16_t c = 0; c < 0x80; ++c)
        upper[c] = UpperCase(c);
    return upper;
}();

// Upper-cased as Windows compares names: one UTF-16 code unit at a time,
// so that characters beyond the first 65,536 (two units) stay as they are.
inline char32_t Fold(char32_t c, bool ignoreCase)
{
    if (!ignoreCase)
        return c;
    if (c < 0x80)
        return kAsciiUpperCase[c];
    return c <= 0xFFFF ? UpperCase(static_cast<char16_t>(c)) : c;
}

// The set that starts just after the "[" at p[start]: its ranges (added
// to ranges) and whether it is negated; returns the index after its
// closing "]", or npos when it has none (the "[" is then plain). "]"
// first is plain, and so is "-" just before the "]".
std::size_t ReadSet(const std::u32string& p, std::size_t start, std::vector<std::pair<char32_t, char32_t>>& ranges,
                    bool& negated)
{
    const std::size_t before = ranges.size();
    std::size_t i = start;
    negated = i < p.size() && (p[i] == '!' || p[i] == '^');
    if (negated)
        ++i;
    bool first = true;
    // The flag lets a "]" in first place be a member: "[]a]" holds "]" and "a". A backslash has no
    // special meaning in here.
    while (i < p.size() && (first || p[i] != ']')) {
        first = false;
        const char32_t low = p[i++];
        char32_t high = low;
        // A "-" makes a range only with a character other than "]" after it: "[a-c]" gives one
        // range from a to c, while "[a-]" gives the two single characters "a" and "-".
        if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
            high = p[i + 1];
            i += 2;
        }
        ranges.emplace_back(low, high);
    }
    if (i >= p.size()) {
        // All sets of a pattern share this list, so the ranges read for an unclosed "[" are taken
        // back; the caller then reads the same characters again as ordinary pattern text.
        ranges.resize(before);
        return std::u32string::npos;
    }
    return i + 1;
}

// A count of a pattern's characters: a pattern's text is far shorter than
// 4 GiB (a line of an ignore file or an argument).
std::uint32_t Count(std::size_t n)
{
    return static_cast<std::uint32_t>(n);
}

// A run of more tests than this is found by its tables, a shorter one by
// comparing it at each place.
constexpr std::size_t kLongRun = 16;
// Tables of at most this many words (4 MiB) are made for a long run.
constexpr std::size_t kMostTableWords = std::size_t{1} << 19;

} // namespace

std::u32string PatternKey(std::string_view name, bool ignoreCase)
{
    // Folding replaces characters one for one, so the key keeps the length of the decoded name.
    // With ignoreCase false the result is the form that MatchesCodePoints expects.
    std::u32string key = CodePoints(name);
    for (char32_t& c : key)
        c = Fold(c, ignoreCase);
    return key;
}

CompiledPattern::CompiledPattern(std::string_view pattern, bool ignoreCase) : ignoreCase_(ignoreCase)
{
    const std::u32string p = CodePoints(pattern);
    // One run exists from the start, so runs_.front() and runs_.back() are valid even for an empty
    // pattern.
    runs_.push_back({});
    for (std::size_t pi = 0; pi < p.size();) {
        char32_t c = p[pi];
        if (c == '*') {
            // Each star closes one run and opens the next. "a*b?*c" has four tests and the runs
            // [0,1), [1,3) and [3,4); "**" leaves an empty run between the stars, which fits
            // anywhere.
            runs_.back().end = Count(tests_.size());
            runs_.push_back({Count(tests_.size()), Count(tests_.size())});
            ++pi;
            continue;
        }
        Test test;
        if (c == '?') {
            test.kind = Test::Kind::Any;
            ++pi;
        } else if (c == '[') {
            test.firstRange = Count(ranges_.size());
            const std::size_t end = ReadSet(p, pi + 1, ranges_, test.negated);
            test.endRange = Count(ranges_.size());
            if (end != std::u32string::npos) {
                test.kind = Test::Kind::Set;
                pi = end;
            } else {
                test.plain = '[';
                ++pi;
            }
        } else {
            // The character after a backslash is taken literally, so "\*" tests for a star. A
            // backslash that ends the pattern has nothing to escape and stands for itself.
            if (c == '\\' && pi + 1 < p.size())
                c = p[++pi];
            // Folded once here, so matching has to fold only the name's character.
            test.plain = Fold(c, ignoreCase);
            ++pi;
        }
        tests_.push_back(test);
    }
    runs_.back().end = Count(tests_.size());
    // Each test takes exactly one character, so this is the length of the shortest name that can
    // match.
    fixedLength_ = tests_.size();
    tests_.shrink_to_fit();
    runs_.shrink_to_fit();
    ranges_.shrink_to_fit();

    // Without stars, sets or "?" the pattern matches a single key, so callers can look it up in a
    // hash table. Escapes are already resolved: "a\*b" has the key "a*b".
    if (runs_.size() == 1 &&
        std::all_of(tests_.begin(), tests_.end(), [](const Test& t) { return t.kind == Test::Kind::Plain; })) {
        std::u32string key;
        for (const Test& test : tests_)
            key.push_back(test.plain);
        literal_ = std::move(key);
    }

    // Tables for the long runs between two stars.
    for (std::size_t r = 1; r + 1 < runs_.size(); ++r) {
        Run& run = runs_[r];
        const std::size_t length = run.end - run.first;
        if (length <= kLongRun)
            continue;
        RunSearch search;
        // Rounded up to whole words: 17 tests need one, 65 need two. Test k has bit k % 64 of word
        // k / 64, so test 70 is bit 6 of word 1.
        search.words = (length + 63) / 64;
        // A set takes a character that lies in a range as written, or whose upper case lies in the
        // upper-cased range. Each way gets its own table, because one is looked up by the name's
        // character and the other by its folded form. RunFitsAt applies the same rule and must
        // stay in step.
        std::vector<std::tuple<char32_t, char32_t, std::size_t>> asWritten, upperCased;
        search.negated.assign(search.words, 0);
        search.any.assign(search.words, 0);
        for (std::size_t k = 0; k < length; ++k) {
            const Test& test = tests_[run.first + k];
            const std::uint64_t bit = std::uint64_t{1} << (k % 64);
            if (test.kind == Test::Kind::Any) {
                search.any[k / 64] |= bit;
            } else if (test.kind == Test::Kind::Plain) {
                upperCased.emplace_back(test.plain, test.plain, k);
            } else {
                if (test.negated)
                    search.negated[k / 64] |= bit;
                for (std::size_t i = test.firstRange; i < test.endRange; ++i) {
                    const auto [low, high] = ranges_[i];
                    asWritten.emplace_back(low, high, k);
                    // Folding can turn a range around or set it right. Ignoring case, "[a-Z]" is
                    // empty as written but becomes A to Z, while "[Z-a]" is valid as written and
                    // empty once folded.
                    const char32_t upperLow = Fold(low, ignoreCase), upperHigh = Fold(high, ignoreCase);
                    if (upperLow <= upperHigh)
                        upperCased.emplace_back(upperLow, upperHigh, k);
                }
            }
        }
        bool small = true;
        const auto build = [&](const std::vector<std::tuple<char32_t, char32_t, std::size_t>>& ranges,
                               RangeMasks& masks) {
            // Starting at 0 puts every character into some interval, which the lookup in FindRun
            // relies on when it steps back by one.
            masks.starts = {0};
            for (const auto& [low, high, k] : ranges) {
                if (low > high)
                    continue;
                // The starts cut the code space into intervals within which no test changes its
                // answer. A range from a to c adds 0x61 and 0x64, so one row of masks serves 0x61
                // to 0x63.
                masks.starts.push_back(low);
                if (high < std::numeric_limits<char32_t>::max())
                    masks.starts.push_back(high + 1);
            }
            std::sort(masks.starts.begin(), masks.starts.end());
            masks.starts.erase(std::unique(masks.starts.begin(), masks.starts.end()), masks.starts.end());
            // Checked before the masks are allocated. A run whose tables would be too large keeps
            // no search and is compared at each place instead, with the same result.
            if (masks.starts.size() * search.words > kMostTableWords) {
                small = false;
                return;
            }
            masks.masks.assign(masks.starts.size() * search.words, 0);
            for (const auto& [low, high, k] : ranges) {
                if (low > high)
                    continue;
                // low is itself one of the starts, so the first search finds it exactly; the
                // second stops at the first start beyond high. The rows between them are those the
                // range covers.
                const auto from = std::lower_bound(masks.starts.begin(), masks.starts.end(), low);
                const auto to = std::upper_bound(from, masks.starts.end(), high);
                for (auto at = from; at != to; ++at)
                    masks.masks[static_cast<std::size_t>(at - masks.starts.begin()) * search.words + k / 64] |=
                        std::uint64_t{1} << (k % 64);
            }
        };
        build(asWritten, search.asWritten);
        if (small)
            build(upperCased, search.upperCased);
        if (!small)
            continue;
        // Set only once both tables are built, since FindRun takes any other value than kNoSearch
        // as an index into searches_.
        run.search = Count(searches_.size());
        searches_.push_back(std::move(search));
    }
}

bool CompiledPattern::Matches(std::string_view name) const
{
    return MatchesCodePoints(CodePoints(name));
}

// Tests the run at one fixed place. The caller must make sure that at plus the run's length does
// not pass the end of name, because the characters are read unchecked.
bool CompiledPattern::RunFitsAt(const Run& run, const std::u32string& name, std::size_t at, std::size_t& work) const
{
    for (std::size_t k = run.first; k < run.end; ++k) {
        ++work;
        const Test& test = tests_[k];
        const char32_t c = name[at + k - run.first];
        if (test.kind == Test::Kind::Any)
            continue;
        const char32_t upper = Fold(c, ignoreCase_);
        if (test.kind == Test::Kind::Plain) {
            if (upper != test.plain)
                return false;
            continue;
        }
        bool in = false;
        for (std::size_t i = test.firstRange; !in && i < test.endRange; ++i) {
            const auto [low, high] = ranges_[i];
            in = (low <= c && c <= high) || (Fold(low, ignoreCase_) <= upper && upper <= Fold(high, ignoreCase_));
        }
        // A set costs its number of ranges as well, so that patterns with long sets use up the
        // step limit of PatternSet sooner.
        work += test.endRange - test.firstRange;
        if (in == test.negated)
            return false;
    }
    return true;
}

std::size_t CompiledPattern::FindRun(const Run& run, const std::u32string& name, std::size_t from, std::size_t to,
                                     std::size_t& work) const
{
    const std::size_t length = run.end - run.first;
    // The order matters: were to below from, the unsigned subtraction would wrap to a huge number.
    if (to < from || to - from < length)
        return std::u32string::npos;
    if (run.search == Run::kNoSearch) {
        // A plain first test rules out most wrong places cheaply. An empty run has no head and
        // fits at from straight away.
        const Test* head = length > 0 && tests_[run.first].kind == Test::Kind::Plain ? &tests_[run.first] : nullptr;
        for (std::size_t at = from; at + length <= to; ++at) {
            if (head && Fold(name[at], ignoreCase_) != head->plain) {
                ++work;
                continue;
            }
            if (RunFitsAt(run, name, at, work))
                return at;
        }
        return std::u32string::npos;
    }
    // Shift-And: bit k of state says that the run's first k + 1 tests take
    // the characters that end here.
    const RunSearch& search = searches_[run.search];
    const std::size_t words = search.words;
    const auto masksOf = [words](const RangeMasks& masks, char32_t c) {
        const auto at = std::upper_bound(masks.starts.begin(), masks.starts.end(), c) - 1;
        return masks.masks.data() + static_cast<std::size_t>(at - masks.starts.begin()) * words;
    };
    const std::size_t lastWord = (length - 1) / 64;
    const std::uint64_t lastBit = std::uint64_t{1} << ((length - 1) % 64);
    std::vector<std::uint64_t> state(words, 0);
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = name[i];
        const std::uint64_t* written = masksOf(search.asWritten, c);
        const std::uint64_t* upper = masksOf(search.upperCased, Fold(c, ignoreCase_));
        // The 1 shifted into the lowest bit starts a new attempt at every character, so
        // overlapping attempts are followed side by side.
        std::uint64_t carry = 1;
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint64_t next = state[w] >> 63;
            // Negated sets have their bits flipped after the lookup. The bits for "?" are added
            // last, so they hold whatever the tables say.
            const std::uint64_t takes = ((written[w] | upper[w]) ^ search.negated[w]) | search.any[w];
            state[w] = ((state[w] << 1) | carry) & takes;
            carry = next;
        }
        work += words;
        // The run ends at i, so it began length - 1 earlier: with 17 tests and i at 20, the match
        // starts at 4.
        if (state[lastWord] & lastBit)
            return i + 1 - length;
    }
    return std::u32string::npos;
}

bool CompiledPattern::MatchesCodePoints(const std::u32string& name, std::size_t* work) const
{
    std::size_t steps = 0;
    const auto done = [&](bool matched) {
        if (work)
            *work += steps;
        return matched;
    };
    // Beyond saving work, this ensures that the first and last runs lie inside the name and cannot
    // overlap.
    if (name.size() < fixedLength_)
        return done(false);
    const Run& first = runs_.front();
    if (runs_.size() == 1)
        return done(name.size() == fixedLength_ && RunFitsAt(first, name, 0, steps));
    // The run after the last "*" ends the name, the one before the first
    // begins it; each run between takes the first place it fits.
    const Run& last = runs_.back();
    const std::size_t lastAt = name.size() - (last.end - last.first);
    if (!RunFitsAt(last, name, lastAt, steps) || !RunFitsAt(first, name, 0, steps))
        return done(false);
    std::size_t at = first.end - first.first;
    for (std::size_t r = 1; r + 1 < runs_.size(); ++r) {
        const Run& run = runs_[r];
        // The earliest fit is enough, because it leaves the most characters for the runs that
        // follow; no later choice could succeed where this one fails. The search stops at lastAt
        // to keep clear of the last run: in "a*b*c" on "abbc", "b" is found at 1 and lastAt is 3.
        const std::size_t found = FindRun(run, name, at, lastAt, steps);
        if (found == std::u32string::npos)
            return done(false);
        at = found + (run.end - run.first);
    }
    return done(true);
}

bool MatchesPattern(std::string_view pattern, std::string_view name, bool ignoreCase)
{
    return CompiledPattern(pattern, ignoreCase).Matches(name);
}

// The last run is tied to the end of the name, so each matching name must end in this character
// once folded. A pattern ending in a star, "?" or a set promises no such thing.
std::optional<char32_t> CompiledPattern::PlainLast() const
{
    const Run& last = runs_.back();
    if (last.end == last.first || tests_[last.end - 1].kind != Test::Kind::Plain)
        return std::nullopt;
    return tests_[last.end - 1].plain;
}

std::optional<char32_t> CompiledPattern::PlainFirst() const
{
    const Run& first = runs_.front();
    if (first.end == first.first || tests_[first.first].kind != Test::Kind::Plain)
        return std::nullopt;
    return tests_[first.first].plain;
}

std::optional<char32_t> CompiledPattern::PlainAnywhere() const
{
    for (const Test& test : tests_)
        if (test.kind == Test::Kind::Plain)
            return test.plain;
    return std::nullopt;
}

PatternSet::PatternSet(const std::vector<std::string>& patterns, bool ignoreCase) : ignoreCase_(ignoreCase)
{
    std::unordered_set<std::string_view> seen;
    for (std::size_t index = 0; index < patterns.size(); ++index) {
        const std::string& text = patterns[index];
        // A repeated pattern could never be the first match, so only its earliest index is kept.
        if (!seen.insert(text).second)
            continue;
        CompiledPattern pattern(text, ignoreCase);
        // Each pattern goes into exactly one list, and Search must consult them all. Indexes are
        // added in rising order, which lets Search stop early within a list.
        if (pattern.LiteralKey())
            literal_.emplace(*pattern.LiteralKey(), index);   // an earlier index stays
        else if (const std::optional<char32_t> last = pattern.PlainLast())
            byLast_[*last].emplace_back(index, std::move(pattern));
        else if (const std::optional<char32_t> first = pattern.PlainFirst())
            byFirst_[*first].emplace_back(index, std::move(pattern));
        else if (const std::optional<char32_t> held = pattern.PlainAnywhere())
            byHeld_[*held].emplace_back(index, std::move(pattern));
        else
            other_.emplace_back(index, std::move(pattern));
    }
}

std::optional<std::size_t> PatternSet::FirstMatch(std::string_view name) const
{
    return Search(name, 0).first;
}

PatternSet::BoundedMatch PatternSet::FirstMatchWithin(std::string_view name) const
{
    return Search(name, kStepsPerCharacter);
}

PatternSet::BoundedMatch PatternSet::Search(std::string_view name, std::size_t perCharacter) const
{
    BoundedMatch result;
    if (literal_.empty() && byLast_.empty() && byFirst_.empty() && byHeld_.empty() && other_.empty())
        return result;
    const std::u32string decoded = PatternKey(name, false);
    std::optional<std::size_t>& best = result.first;
    result.steps = decoded.size();   // the name decoded, and looked up
    // The added 1 gives even an empty name an allowance: 9 characters at 50 steps each allow 500.
    // Without a limit the bound is the largest size_t, which steps cannot exceed.
    const std::size_t bound =
        perCharacter == 0 ? static_cast<std::size_t>(-1) : (decoded.size() + 1) * perCharacter;
    if (!literal_.empty()) {
        std::u32string key = decoded;
        for (char32_t& c : key)
            c = Fold(c, ignoreCase_);
        if (const auto found = literal_.find(key); found != literal_.end())
            best = found->second;
    }
    // Each list is in the order given: its first match, if before the best so far.
    const auto firstOf = [&](const Wild& wild) {
        for (const auto& [index, pattern] : wild) {
            if (best && index >= *best)
                return;
            // Tested between patterns, not inside one, so the steps can pass the bound by the cost
            // of a single match.
            if (result.steps > bound) {
                result.tooCostly = true;
                return;
            }
            if (pattern.MatchesCodePoints(decoded, &result.steps)) {
                best = index;
                return;
            }
        }
    };
    if (!decoded.empty()) {
        if (const auto found = byLast_.find(Fold(decoded.back(), ignoreCase_)); found != byLast_.end())
            firstOf(found->second);
        if (const auto found = byFirst_.find(Fold(decoded.front(), ignoreCase_)); found != byFirst_.end())
            firstOf(found->second);
    }
    if (!byHeld_.empty()) {
        std::u32string held = decoded;
        for (char32_t& c : held)
            c = Fold(c, ignoreCase_);
        // With repeats removed, each list is visited once, and since a pattern is in only one list
        // it is tried at most once.
        std::sort(held.begin(), held.end());
        held.erase(std::unique(held.begin(), held.end()), held.end());
        for (const char32_t c : held)
            if (const auto found = byHeld_.find(c); found != byHeld_.end())
                firstOf(found->second);
    }
    firstOf(other_);
    // An earlier pattern may have been left untried, so a match found so far cannot be called the
    // first.
    if (result.tooCostly)
        best.reset();
    return result;
}

std::string PlainPattern(std::string_view name)
{
    std::string pattern;
    pattern.reserve(name.size());
    for (const char c : name) {
        // Only these four have a meaning outside a set; "]" needs no escape once "[" has one.
        // "a[1].txt" becomes "a\[1].txt". None of these bytes occurs inside a multi-byte UTF-8
        // character.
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
                // Copied before the erase, which ends the iterator's life. Erasing lets the loop
                // stop once each operand has been found.
                exact.insert(*found);
                place.erase(found);
            }
    }
    // The others: looked up by key where they hold no wildcard, else matched.
    std::unordered_map<std::u32string, std::vector<std::size_t>> literal;
    std::vector<std::pair<CompiledPattern, std::size_t>> wild;
    for (std::size_t g = 0; g < given.size(); ++g) {
        // An operand that is some name's exact text is not also read as a pattern: "a[1].txt" then
        // picks that name and not "a1.txt", and letter case is not ignored for it.
        if (exact.count(given[g]))
            continue;
        CompiledPattern pattern(given[g], ignoreCase);
        // Several operands can share a key, such as "A" and "a" when case is ignored, and each
        // must be marked as used.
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
            // No early exit here: a name already taken must still be tried, or a further operand
            // that matches it would be reported as unmatched.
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
    // Runs to the end to find the last of several equal names. An exact match wins even over a
    // later name that differs only in case.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            last = i;
    if (last)
        return last;
    // Escaped first, so that wildcards in the name stand for themselves.
    const NameSelection selection = SelectNames({PlainPattern(name)}, names, ignoreCase);
    if (selection.chosen.empty())
        return std::nullopt;
    // chosen is filled in rising order, so its back is the last match.
    return selection.chosen.back();
}

} // namespace kom
