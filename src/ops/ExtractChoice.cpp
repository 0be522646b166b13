#include "ops/ExtractChoice.h"

#include "names/EntryName.h"
#include "names/MemberOrder.h"
#include "names/NamePattern.h"
#include "platform/Utf8Path.h"
#include "platform/Translation.h"

#include <string_view>
#include <system_error>
#include <unordered_map>

namespace kom {

ExtractChoice ChooseEntries(const std::vector<IndexedEntry>& entries, const std::vector<std::string>& operands,
                            bool ignoreCase)
{
    ExtractChoice choice;
    if (operands.empty()) {
        choice.chosen.resize(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            choice.chosen[i] = i;
        return choice;
    }
    std::vector<std::string_view> names;
    names.reserve(entries.size());
    for (const IndexedEntry& entry : entries)
        names.push_back(entry.name);
    NameSelection selection = SelectNames(operands, names, ignoreCase);
    choice.chosen = std::move(selection.chosen);
    choice.unmatched = std::move(selection.unmatched);
    return choice;
}

std::vector<std::size_t> FileOwners(const std::vector<IndexedEntry>& entries, const std::vector<std::size_t>& chosen,
                                    bool mergesCase)
{
    // Both branches give UTF-16 keys, so one map serves either kind of folder.
    const auto key = [&](std::string_view name) { return mergesCase ? UpperCaseKey(name) : Utf16FromUtf8(name); };
    std::unordered_map<std::u16string, std::size_t> last;
    // The last assignment wins, so chosen must be in table order. With a.txt at 0 and A.TXT at 3,
    // a folder that merges case gives owners {3, 3}, any other {0, 3}.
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
        return Fill(_("cannot be written here: {0}"), {*problem});
#endif
    std::error_code ignored;
    if (std::filesystem::equivalent(target, archive, ignored))
        return _("not written: it would replace the archive being read");
    return std::nullopt;
}

} // namespace kom
