#include "browse/RowOrder.h"

#include "browse/Parallel.h"
#include "format/NumberText.h"

#include <algorithm>
#include <cstring>

namespace kom::browse {

namespace {

// Eight bytes of a name from `at` on (NUL past its end), as a number that
// orders as they do.
std::uint64_t Prefix(std::string_view name, std::size_t at)
{
    unsigned char bytes[8] = {};
    if (at < name.size())
        std::memcpy(bytes, name.data() + at, std::min<std::size_t>(name.size() - at, 8));
    std::uint64_t key = 0;
    for (const unsigned char b : bytes)
        key = key << 8 | b;
    return key;
}

// A ratio's order as an unsigned number: "-" (no bytes) first, the cut off last.
std::uint64_t RatioKey(const ArchiveIndex& index, const IndexedEntry& entry)
{
    if (PastEndProblem(index, entry))
        return UINT64_MAX;
    const std::int64_t size = ListedSize(entry);
    if (size <= 0)
        return 0;
    // compressed / size in 1/2^32 steps, exact enough to keep every ratio
    // the column shows apart; both are 32-bit numbers, so nothing overflows.
    const auto compressed = static_cast<std::uint64_t>(std::max<std::int32_t>(entry.compressedSize, 0));
    return 1 + (compressed << 32) / static_cast<std::uint64_t>(size);
}

std::uint64_t KeyOf(const ArchiveIndex& index, std::size_t e, Column column,
                    const std::function<Verdict(std::size_t)>& verdict)
{
    const IndexedEntry& entry = index.entries[e];
    switch (column) {
    case Column::Name: return Prefix(entry.name, 0);
    // Signed numbers shifted to order as unsigned ones.
    case Column::Size: return static_cast<std::uint64_t>(ListedSize(entry)) ^ (1ull << 63);
    case Column::Packed: return static_cast<std::uint64_t>(static_cast<std::int64_t>(entry.compressedSize)) ^ (1ull << 63);
    case Column::Ratio: return RatioKey(index, entry);
    case Column::Time: {
        // The packed date-time orders as the time it names; none first.
        const std::optional<std::uint32_t> packed = ParseHex(entry.record.fileTime);
        return packed ? 1 + static_cast<std::uint64_t>(*packed) : 0;
    }
    case Column::Check: return static_cast<std::uint64_t>(verdict(e));
    }
    return 0;
}

} // namespace

ColumnOrder OrderOf(const ArchiveIndex& index, Column column, const std::function<Verdict(std::size_t)>& verdict)
{
    // The key, and for names the next eight bytes too: most names differ
    // within sixteen bytes, so that the names themselves are seldom read.
    struct Keyed {
        std::uint64_t key;
        std::uint64_t more;
        std::uint32_t entry;
    };
    const std::size_t n = index.entries.size();
    const auto& entries = index.entries;
    std::vector<Keyed> keyed(n);
    ForStretches(n, Stretches(n, 1 << 15), [&](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t e = from; e < to; ++e)
            keyed[e] = {KeyOf(index, e, column, verdict),
                        column == Column::Name ? Prefix(entries[e].name, 8) : 0, static_cast<std::uint32_t>(e)};
    });
    // Equal keys of names are told apart by the rest of the names.
    const auto sameKey = [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key || a.more != b.more)
            return false;
        return column != Column::Name || entries[a.entry].name == entries[b.entry].name;
    };
    ParallelSort(keyed, [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.more != b.more)
            return a.more < b.more;
        if (column == Column::Name) {
            // Names hold no NUL: equal sixteen bytes and both shorter are equal names.
            const std::string_view na = entries[a.entry].name, nb = entries[b.entry].name;
            if (na.size() > 16 || nb.size() > 16)
                if (const int c = na.compare(nb); c != 0)
                    return c < 0;
        }
        return a.entry < b.entry;
    });
    ColumnOrder order;
    order.ascending.resize(n);
    order.rank.resize(n);
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && !sameKey(keyed[i - 1], keyed[i]))
            ++rank;
        order.ascending[i] = keyed[i].entry;
        order.rank[keyed[i].entry] = rank;
    }
    return order;
}

std::vector<std::uint32_t> Arrange(const ColumnOrder& order, const std::vector<bool>& shown, bool reversed)
{
    std::vector<std::uint32_t> rows;
    const std::vector<std::uint32_t>& asc = order.ascending;
    if (!reversed) {
        for (const std::uint32_t e : asc)
            if (shown[e])
                rows.push_back(e);
        return rows;
    }
    // From the last group of equal keys to the first, each group in table order.
    for (std::size_t end = asc.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && order.rank[asc[begin - 1]] == order.rank[asc[end - 1]])
            --begin;
        for (std::size_t i = begin; i < end; ++i)
            if (shown[asc[i]])
                rows.push_back(asc[i]);
        end = begin;
    }
    return rows;
}

} // namespace kom::browse
