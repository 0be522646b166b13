/*
 * Lists differences in two ways. For a folder, it runs update's preview and translates each item's
 * action into a kind of difference. For two archives, it pairs the last entry of each name in the
 * first with the last of that name in the second, compares the pairs through RunOrdered, and then
 * adds the names that only the second holds. Both ways fill the same report, in which an entry
 * that could not be compared or decoded stands in damaged as well as in differences.
 */
#include "ops/DiffKom.h"

#include "format/EntryComparison.h"
#include "ops/OpenArchive.h"
#include "ops/OrderedPipeline.h"

#include <optional>
#include <unordered_map>

namespace kom {

namespace fs = std::filesystem;

std::vector<Difference> DifferencesOf(const UpdateReport& report)
{
    std::vector<Difference> differences;
    for (const UpdateReport::Item& item : report.items) {
        switch (item.action) {
        case UpdateReport::Action::Kept:
            // Not compared: an entry lost to a cut-off end counts as differing.
            if (item.lost)
                differences.push_back({Difference::Kind::Modified, item.name});
            break;
        case UpdateReport::Action::Replaced:
            // A non-empty damage text is what tells a damaged entry from one that merely has other
            // bytes.
            differences.push_back({item.damage.empty() ? Difference::Kind::Modified : Difference::Kind::Damaged, item.name});
            break;
        case UpdateReport::Action::Added: differences.push_back({Difference::Kind::Added, item.name}); break;
        case UpdateReport::Action::NoFile:
        case UpdateReport::Action::Dropped: differences.push_back({Difference::Kind::Deleted, item.name}); break;
        }
    }
    return differences;
}

DiffReport DiffFolder(const fs::path& archive, const fs::path& folder, const OperationOptions& options,
                      const UpdateChoices& choices)
{
    DiffReport report;
    UpdateReport preview = PreviewUpdate(archive, folder, options, choices, EntriesPastEnd::Kept);
    report.differences = DifferencesOf(preview);
    for (const UpdateReport::Item& item : preview.items)
        if (!item.damage.empty())
            report.damaged.push_back({archive, {item.name, item.damage}});
    // DifferencesOf has already run and the loop above reads only items, so the problems in lost
    // can be moved out here.
    for (Problem& lost : preview.lost)
        report.damaged.push_back({archive, std::move(lost)});
    if (preview.cutOff)
        report.cutOffs.push_back({archive, *preview.cutOff});
    return report;
}

DiffReport DiffArchives(const fs::path& firstPath, const fs::path& secondPath, const OperationOptions& options)
{
    const OpenedArchive first = OpenArchive(firstPath, EntriesPastEnd::Kept);
    const OpenedArchive second = OpenArchive(secondPath, EntriesPastEnd::Kept);
    const std::vector<IndexedEntry>& a = first.index.entries;
    const std::vector<IndexedEntry>& b = second.index.entries;
    // A later entry overwrites the index of an earlier one with the same name: for the names x, y,
    // x the map holds x at 2 and y at 1. The loop over pairs then skips entry 0 and gives y before
    // x. The keys are views, so the opened archives must outlive the maps.
    std::unordered_map<std::string_view, std::size_t> lastInFirst;
    for (std::size_t i = 0; i < a.size(); ++i)
        lastInFirst[a[i].name] = i;
    std::unordered_map<std::string_view, std::size_t> lastInSecond;
    for (std::size_t j = 0; j < b.size(); ++j)
        lastInSecond[b[j].name] = j;

    // One item per name of the first archive, at the place of its last entry.
    struct Pair {
        std::size_t first;
        std::optional<std::size_t> second;
    };
    std::vector<Pair> pairs;
    std::uint64_t totalBytes = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lastInFirst.at(a[i].name) != i)
            continue;
        const auto found = lastInSecond.find(a[i].name);
        pairs.push_back({i, found == lastInSecond.end() ? std::nullopt : std::optional(found->second)});
        // Only pairs that will be compared count, by the first archive's compressed size. The
        // callback that reports progress adds up bytesDone by the same rule, so that it ends at
        // exactly this total.
        if (pairs.back().second)
            totalBytes += static_cast<std::uint64_t>(a[i].compressedSize);
    }
    if (options.progress)
        options.progress->Started(pairs.size(), totalBytes);

    // What became of one pair: lost, when one side's data runs past the
    // end of a cut-off file and was not compared.
    struct Compared {
        EntriesComparison comparison;
        bool lost = false;
    };
    DiffReport report;
    std::uint64_t bytesDone = 0;
    // The first callback does the comparing and only reads what it shares with other calls; report
    // and bytesDone are changed by the second alone. That one needs its results in the order of k,
    // since it appends differences as they come and reports k + 1 as the number of pairs done.
    RunOrdered<Compared>(
        pairs.size(), ThreadCount(options),
        LargestFirst(pairs.size(), [&](std::size_t k) { return pairs[k].second ? a[pairs[k].first].compressedSize : 0; }),
        [&](std::size_t k, const std::atomic<bool>&) {
            ThrowIfStopped(options, firstPath);
            // The blank result is not looked at later: the second callback tests for a missing
            // partner before it reads the comparison.
            if (!pairs[k].second)
                return Compared{};
            const IndexedEntry& left = a[pairs[k].first];
            const IndexedEntry& right = b[*pairs[k].second];
            // The first archive is asked before the second, so a pair past the end in both is
            // reported once, for side 0.
            if (std::optional<std::string> pastEnd = PastEndProblem(first.index, left))
                return Compared{{false, 0, std::move(*pastEnd)}, true};
            if (std::optional<std::string> pastEnd = PastEndProblem(second.index, right))
                return Compared{{false, 1, std::move(*pastEnd)}, true};
            return Compared{CompareEntries(first.file, left.Span(), second.file, right.Span())};
        },
        [&](std::size_t k, const Compared& done) {
            ThrowIfStopped(options, firstPath);
            const EntriesComparison& compared = done.comparison;
            const IndexedEntry& entry = a[pairs[k].first];
            if (!pairs[k].second) {
                report.differences.push_back({Difference::Kind::Deleted, std::string(entry.name)});
            } else if (!compared.same) {
                // damagedSide is tested for being present, not for its value, so side 0 counts as
                // damaged too. A lost entry also has a side set, and only the test of lost makes
                // it Modified.
                report.differences.push_back({compared.damagedSide && !done.lost ? Difference::Kind::Damaged
                                                                                 : Difference::Kind::Modified,
                                              std::string(entry.name)});
                if (compared.damagedSide)
                    report.damaged.push_back({*compared.damagedSide == 0 ? firstPath : secondPath,
                                              {std::string(entry.name), compared.damage, done.lost}});
            }
            if (pairs[k].second)
                bytesDone += static_cast<std::uint64_t>(entry.compressedSize);
            if (options.progress)
                options.progress->Advanced(k + 1, bytesDone);
        });
    // Entries of the second archive that share a name are listed once, at the place of the last:
    // for the names z, w, z, all absent from the first, this adds w and then z.
    for (std::size_t j = 0; j < b.size(); ++j)
        if (lastInSecond.at(b[j].name) == j && !lastInFirst.contains(b[j].name))
            report.differences.push_back({Difference::Kind::Added, std::string(b[j].name)});
    // Each cut-off archive once, also when both operands name it.
    for (const auto& [path, opened] : {std::pair{&firstPath, &first}, {&secondPath, &second}})
        if (const std::optional<CutOff> cut = CutOffOf(opened->index))
            if (report.cutOffs.empty() || report.cutOffs.front().first != *path)
                report.cutOffs.push_back({*path, *cut});
    return report;
}

} // namespace kom
