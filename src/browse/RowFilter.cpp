#include "browse/RowFilter.h"

#include "browse/Parallel.h"
#include "names/NamePattern.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace kom::browse {

namespace {

// Below this many entries one thread filters them.
constexpr std::size_t kEntriesPerThread = 1 << 14;

unsigned char AsciiUpper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

} // namespace

NameFilter::NameFilter(std::string_view text)
    : text_(text), pattern_(text.find_first_of("*?[") != std::string_view::npos), key_(PatternKey(text, true))
{
    asciiKey_ = std::all_of(key_.begin(), key_.end(), [](char32_t c) { return c < 0x80; });
    if (asciiKey_)
        asciiText_.assign(key_.begin(), key_.end());
}

bool NameFilter::Narrows(const NameFilter& before) const
{
    if (pattern_ || before.pattern_)
        return false;
    return key_.find(before.key_) != std::u32string::npos;
}

bool NameFilter::Holds(std::string_view name) const
{
    if (key_.empty())
        return true;
    // Most names are short and ASCII: upper-cased (A-Z, as PatternKey
    // does for ASCII) into a buffer while looking for other bytes, then
    // searched as bytes.
    if (asciiKey_ && name.size() <= 256) {
        char upper[256];
        unsigned char others = 0;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            others |= c;
            upper[i] = static_cast<char>(AsciiUpper(c));
        }
        if (others < 0x80)
            return std::string_view(upper, name.size()).find(asciiText_) != std::string_view::npos;
    }
    return PatternKey(name, true).find(key_) != std::u32string::npos;
}

std::vector<std::uint32_t> NameFilter::Keep(const ArchiveIndex& index, const std::vector<std::uint32_t>& entries) const
{
    if (KeepsAll())
        return entries;
    const std::vector<IndexedEntry>& all = index.entries;
    // As `kom list -i` takes one operand (SelectNames): a text that is
    // exactly some entry's name chooses the entries of that name and no
    // other, whatever "*", "?" or "[" it holds; any other is a pattern.
    // SelectNames decides on one thread; this is the same rule on all.
    std::optional<CompiledPattern> pattern;
    if (pattern_) {
        std::atomic<bool> exact{false};
        // Among all the archive's names, as the command line looks.
        ForStretches(all.size(), Stretches(all.size(), kEntriesPerThread),
                     [&](std::size_t from, std::size_t to, std::size_t) {
                         for (std::size_t i = from; i < to && !exact.load(std::memory_order_relaxed); ++i)
                             if (all[i].name == text_)
                                 exact = true;
                     });
        if (!exact)
            pattern.emplace(text_, true);
    }
    const auto keeps = [&](std::string_view name, std::u32string& codePoints) {
        if (!pattern_)
            return Holds(name);
        if (!pattern)
            return name == text_;
        // An ASCII name's code points are its bytes: widened into a buffer
        // each thread keeps, in one pass that stops at the first other
        // byte, rather than a new string for each name.
        codePoints.resize(name.size());
        unsigned char others = 0;
        for (std::size_t i = 0; i < name.size() && others < 0x80; ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            others |= c;
            codePoints[i] = c;
        }
        return others < 0x80 ? pattern->MatchesCodePoints(codePoints) : pattern->Matches(name);
    };
    const std::size_t stretches = Stretches(entries.size(), kEntriesPerThread);
    std::vector<std::vector<std::uint32_t>> parts(stretches);
    ForStretches(entries.size(), stretches, [&](std::size_t from, std::size_t to, std::size_t t) {
        std::u32string codePoints;
        for (std::size_t i = from; i < to; ++i)
            if (keeps(all[entries[i]].name, codePoints))
                parts[t].push_back(entries[i]);
    });
    if (stretches == 1)
        return std::move(parts[0]);
    std::size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    std::vector<std::uint32_t> kept;
    kept.reserve(total);
    for (const auto& part : parts)
        kept.insert(kept.end(), part.begin(), part.end());
    return kept;
}

} // namespace kom::browse
