#include "ops/ExtractChoice.h"

#include "format/EntryName.h"
#include "ops/MemberOrder.h"
#include "ops/NamePattern.h"
#include "platform/Utf8Path.h"

#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace kom {

ExtractChoice ChooseEntries(const std::vector<IndexedEntry>& entries, const std::vector<std::string>& operands)
{
    ExtractChoice choice;
    std::unordered_set<std::string_view> names;
    for (const IndexedEntry& entry : entries)
        names.insert(entry.name);
    std::vector<bool> exact(operands.size());
    for (std::size_t p = 0; p < operands.size(); ++p)
        exact[p] = names.count(operands[p]) > 0;

    std::vector<bool> used(operands.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bool take = operands.empty();
        for (std::size_t p = 0; p < operands.size(); ++p)
            if (exact[p] ? entries[i].name == operands[p] : MatchesPattern(operands[p], entries[i].name))
                take = used[p] = true;
        if (take)
            choice.chosen.push_back(i);
    }
    for (std::size_t p = 0; p < operands.size(); ++p)
        if (!used[p])
            choice.unmatched.push_back(operands[p]);
    return choice;
}

std::vector<std::size_t> FileOwners(const std::vector<IndexedEntry>& entries, const std::vector<std::size_t>& chosen,
                                    bool mergesCase)
{
    const auto key = [&](std::string_view name) { return mergesCase ? UpperCaseKey(name) : Utf16FromUtf8(name); };
    std::unordered_map<std::u16string, std::size_t> last;
    for (const std::size_t i : chosen)
        last[key(entries[i].name)] = i;
    std::vector<std::size_t> owners;
    owners.reserve(chosen.size());
    for (const std::size_t i : chosen)
        owners.push_back(last.at(key(entries[i].name)));
    return owners;
}

std::optional<std::string> WhyNotWritten(const ArchiveIndex& index, const IndexedEntry& entry,
                                         const std::filesystem::path& target, const std::filesystem::path& archive)
{
    if (std::optional<std::string> pastEnd = PastEndProblem(index, entry))
        return pastEnd;
#ifdef _WIN32
    if (const std::optional<std::string> problem = WindowsNameProblem(entry.name))
        return "cannot be written here: " + *problem;
#endif
    std::error_code ignored;
    if (std::filesystem::equivalent(target, archive, ignored))
        return "not written: it would replace the archive being read";
    return std::nullopt;
}

} // namespace kom
