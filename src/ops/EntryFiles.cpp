#include "ops/EntryFiles.h"

#include "names/MemberOrder.h"

#include <algorithm>
#include <map>
#include <string>

namespace kom {

std::vector<std::optional<std::size_t>> FilesOfEntries(const std::vector<IndexedEntry>& entries,
                                                       const std::vector<FolderMember>& members, bool mergesCase)
{
    // Names that are one file in this folder have one key; without merging,
    // a byte string as code units one to one gives any name its own key.
    const auto key = [mergesCase](std::string_view name) {
        return mergesCase ? UpperCaseKey(name) : std::u16string(name.begin(), name.end());
    };
    std::map<std::u16string, std::size_t> lastWithKey;
    for (std::size_t i = 0; i < entries.size(); ++i)
        lastWithKey[key(entries[i].name)] = i;
    std::map<std::u16string, std::size_t> memberWithKey;
    for (std::size_t m = 0; m < members.size(); ++m)
        memberWithKey[key(members[m].name)] = m;

    std::vector<std::optional<std::size_t>> files(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::u16string k = key(entries[i].name);
        const auto found = memberWithKey.find(k);
        if (found != memberWithKey.end() && lastWithKey.at(k) == i)
            files[i] = found->second;
    }
    return files;
}

std::size_t CountWithoutFile(const std::vector<std::optional<std::size_t>>& files)
{
    return static_cast<std::size_t>(
        std::count_if(files.begin(), files.end(), [](const std::optional<std::size_t>& file) { return !file; }));
}

} // namespace kom
