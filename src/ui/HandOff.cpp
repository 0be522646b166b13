/*
 * Packs absolute paths into one flat message and reads such a message back under the same rules.
 * Both directions take the lead from one helper, so they agree on it. Neither hands over a partial
 * list: the first unfit path or fault ends the work.
 */
#include "ui/HandOff.h"

namespace kom::ui {

namespace fs = std::filesystem;

namespace {

// The lead: names the message and its form, so that anything else sent to
// the window is refused.
HandOffText Lead()
{
    constexpr std::string_view lead = "komdrop paths 1\n";
    return HandOffText(lead.begin(), lead.end());
}

} // namespace

std::optional<HandOffText> HandOffMessageFor(const std::vector<fs::path>& paths)
{
    if (paths.empty())
        return std::nullopt;
    HandOffText message = Lead();
    for (const fs::path& path : paths) {
        const HandOffText& units = path.native();
        if (units.empty() || !path.is_absolute() || units.find(HandOffChar{}) != HandOffText::npos)
            return std::nullopt;
        // The size starts at the 16 units of the lead and this test keeps it within the limit, so
        // the subtraction cannot wrap. The 1 is for the closing NUL.
        if (units.size() + 1 > kHandOffMostUnits - message.size())
            return std::nullopt;
        message += units;
        message += HandOffChar{};
    }
    return message;
}

HandOffMessage ReadHandOffMessage(std::basic_string_view<HandOffChar> message)
{
    if (message.size() > kHandOffMostUnits)
        return {HandOffFault::TooLong, {}};
    const HandOffText lead = Lead();
    if (message.substr(0, lead.size()) != lead)
        return {HandOffFault::NotHandOff, {}};
    message.remove_prefix(lead.size());
    if (message.empty())
        return {HandOffFault::NoPath, {}};
    // With a closing NUL assured, the find in the loop below succeeds on each pass and end + 1
    // stays within the text.
    if (message.back() != HandOffChar{})
        return {HandOffFault::Unterminated, {}};
    HandOffMessage read;
    while (!message.empty()) {
        const std::size_t end = message.find(HandOffChar{});
        if (end == 0)
            return {HandOffFault::EmptyPath, {}};
        fs::path path(HandOffText(message.substr(0, end)));
        if (!path.is_absolute())
            return {HandOffFault::RelativePath, {}};
        read.paths.push_back(std::move(path));
        message.remove_prefix(end + 1);
    }
    return read;
}

} // namespace kom::ui
