#include "browse/RowFilter.h"

#include "names/NamePattern.h"
#include "platform/Cores.h"

#include <algorithm>
#include <thread>

namespace kom::browse {

namespace {

// Below this many entries one thread filters them.
constexpr std::size_t kEntriesPerThread = 1 << 16;

unsigned char AsciiUpper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

} // namespace

NameFilter::NameFilter(std::string_view text)
    : text_(text), pattern_(text.find_first_of("*?[") != std::string_view::npos), key_(PatternKey(text, true))
{
    asciiKey_ = std::all_of(key_.begin(), key_.end(), [](char32_t c) { return c < 0x80; });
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
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // The upper-casing of PatternKey, which for ASCII is that of A-Z.
        if (!asciiKey_ || key_.size() > name.size())
            return false;
        const auto same = [](char n, char32_t k) { return AsciiUpper(static_cast<unsigned char>(n)) == k; };
        return std::search(name.begin(), name.end(), key_.begin(), key_.end(), same) != name.end();
    }
    return PatternKey(name, true).find(key_) != std::u32string::npos;
}

std::vector<std::uint32_t> NameFilter::Keep(const ArchiveIndex& index, const std::vector<std::uint32_t>& entries) const
{
    if (KeepsAll())
        return entries;
    const std::vector<IndexedEntry>& all = index.entries;
    if (pattern_) {
        // One operand of `kom list -i`: an exact name first, else a pattern.
        std::vector<std::string_view> names;
        names.reserve(entries.size());
        for (const std::uint32_t e : entries)
            names.push_back(all[e].name);
        const NameSelection chosen = SelectNames({text_}, names, true);
        std::vector<std::uint32_t> kept;
        kept.reserve(chosen.chosen.size());
        for (const std::size_t i : chosen.chosen)
            kept.push_back(entries[i]);
        return kept;
    }
    const std::size_t threads =
        std::clamp<std::size_t>(entries.size() / kEntriesPerThread, 1, std::max(1u, UsableCores()));
    std::vector<std::vector<std::uint32_t>> parts(threads);
    const auto work = [&](std::size_t t) {
        const std::size_t from = entries.size() * t / threads, to = entries.size() * (t + 1) / threads;
        for (std::size_t i = from; i < to; ++i)
            if (Holds(all[entries[i]].name))
                parts[t].push_back(entries[i]);
    };
    if (threads == 1) {
        work(0);
        return std::move(parts[0]);
    }
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 1; t < threads; ++t)
            workers.emplace_back(work, t);
        work(0);
    }
    std::vector<std::uint32_t> kept;
    std::size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    kept.reserve(total);
    for (const auto& part : parts)
        kept.insert(kept.end(), part.begin(), part.end());
    return kept;
}

} // namespace kom::browse
