#include "ops/DamagedEntries.h"
#include "platform/Translation.h"

namespace kom {

namespace {

constexpr std::size_t kNamedInMessage = 3;

std::string Summary(const std::vector<DamagedEntry>& damaged)
{
    // Each named entry as "name: reason", as an error names one.
    std::string named;
    for (std::size_t i = 0; i < damaged.size() && i < kNamedInMessage; ++i) {
        if (i > 0)
            // TRANSLATORS: between two damaged entries in a list ("a.lua: data error; b.xml: ...").
            named += _("; ");
        named += damaged[i].entry + ": " + damaged[i].reason;
    }
    const std::string count = std::to_string(damaged.size());
    if (damaged.size() <= kNamedInMessage)
        // TRANSLATORS: {1} lists the damaged entries (files inside the archive) with their reasons.
        return Fill(Plural("{0} entry is damaged: {1}", "{0} entries are damaged: {1}", damaged.size()),
                    {count, named});
    const std::size_t rest = damaged.size() - kNamedInMessage;
    // TRANSLATORS: {0} entries in all (more than 3), {1} lists the first 3
    // with their reasons, {2} is how many more there are.
    return Fill(
        Plural("{0} entries are damaged: {1}; and {2} more", "{0} entries are damaged: {1}; and {2} more", rest),
        {count, named, std::to_string(rest)});
}

} // namespace

DamagedEntriesError::DamagedEntriesError(std::filesystem::path archive, std::vector<DamagedEntry> damaged,
                                         std::optional<CutOff> cutOff)
    : Error(std::move(archive), Summary(damaged)), damaged_(std::move(damaged)), cutOff_(cutOff)
{
}

} // namespace kom
