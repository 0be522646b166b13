#include "ops/DamagedEntries.h"

namespace kom {

namespace {

constexpr std::size_t kNamedInMessage = 3;

std::string Summary(const std::vector<DamagedEntry>& damaged)
{
    std::string text = damaged.size() == 1 ? "1 entry is damaged: "
                                           : std::to_string(damaged.size()) + " entries are damaged: ";
    for (std::size_t i = 0; i < damaged.size() && i < kNamedInMessage; ++i)
        text += (i ? "; " : "") + damaged[i].entry + ": " + damaged[i].reason;
    if (damaged.size() > kNamedInMessage)
        text += "; and " + std::to_string(damaged.size() - kNamedInMessage) + " more";
    return text;
}

} // namespace

DamagedEntriesError::DamagedEntriesError(std::filesystem::path archive, std::vector<DamagedEntry> damaged,
                                         std::optional<CutOff> cutOff)
    : Error(std::move(archive), Summary(damaged)), damaged_(std::move(damaged)), cutOff_(cutOff)
{
}

} // namespace kom
