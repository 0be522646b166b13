/*
 * Puts the browser's counts into one translated line, built whole from a StatusNumbers value with
 * no state kept between calls. StatusLine begins with the part about shown entries and adds the
 * selection, job, check and cut-off parts only when each has something to say, joined by " · ".
 * CheckText supplies the check part and SizeText words the byte counts.
 */
#include "browse/StatusText.h"

#include "cli/TerminalText.h"
#include "platform/Translation.h"

#include <cstdio>

namespace kom::browse {

namespace {

std::string OneDecimal(double value)
{
    // The longest text comes from SizeText's GiB branch: 2^64 bytes give 17179869184.0, 13
    // characters, so 32 bytes hold it.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

unsigned Percent(std::uint64_t done, std::uint64_t total)
{
    // Rounds down, so 999 of 1,000 gives 99 and 100 appears only once done reaches total. A total
    // of 0 counts as finished, which also avoids a division by zero.
    return total == 0 ? 100 : static_cast<unsigned>(std::min<std::uint64_t>(done * 100 / total, 100));
}

std::string CheckText(const CheckProgress& check)
{
    using State = CheckProgress::State;
    switch (check.state) {
    // The empty text makes StatusLine leave out this part together with its separator.
    case State::NotStarted: return {};
    case State::Running:
        // TRANSLATORS: the status line while the entries are checked in the background.
        return Fill(_("checking: {0}%"), {std::to_string(Percent(check.bytesDone, check.bytesTotal))});
    case State::Stopped:
        return Fill(_("check stopped at {0}% (F5 checks again)"),
                    {std::to_string(Percent(check.bytesDone, check.bytesTotal))});
    case State::Done: break;
    }
    std::string text;
    if (check.damaged == 0)
        text = Fill(Plural("checked: the entry is intact", "checked: all {0} entries are intact", check.entriesTotal),
                    {cli::GroupedCount(check.entriesTotal)});
    else
        text = Fill(Plural("checked: {0} entry damaged", "checked: {0} entries damaged", check.damaged),
                    {cli::GroupedCount(check.damaged)});
    // Warnings are counted apart from damage, so "all entries are intact" can stand beside them.
    if (check.warnings > 0)
        text += " · " + Fill(Plural("{0} name Windows cannot hold", "{0} names Windows cannot hold", check.warnings),
                            {cli::GroupedCount(check.warnings)});
    if (!check.archiveProblem.empty())
        text += " · " + check.archiveProblem;
    return text;
}

} // namespace

std::string SizeText(std::uint64_t bytes)
{
    if (bytes < 1024)
        return Fill(Plural("{0} byte", "{0} bytes", bytes), {std::to_string(bytes)});
    const double value = static_cast<double>(bytes);
    // The unit is chosen before rounding: 1,048,575 bytes still count as KiB and read "1024.0
    // KiB", while one byte more reads "1.0 MiB".
    if (bytes < 1024ull * 1024)
        return Fill(_("{0} KiB"), {OneDecimal(value / 1024)});
    if (bytes < 1024ull * 1024 * 1024)
        return Fill(_("{0} MiB"), {OneDecimal(value / (1024.0 * 1024))});
    return Fill(_("{0} GiB"), {OneDecimal(value / (1024.0 * 1024 * 1024))});
}

std::string StatusLine(const StatusNumbers& numbers)
{
    // TRANSLATORS: the status line: {0} entries of the archive's {1} are shown, of {2} bytes in all.
    std::string line = Fill(Plural("{0} of {1} entry shown ({2})", "{0} of {1} entries shown ({2})", numbers.entries),
                            {cli::GroupedCount(numbers.shown), cli::GroupedCount(numbers.entries),
                             SizeText(numbers.shownBytes)});
    if (numbers.selected > 0)
        // TRANSLATORS: the status line: {0} entries are selected, of {1} bytes in all.
        line += " · " + Fill(Plural("{0} selected ({1})", "{0} selected ({1})", numbers.selected),
                             {cli::GroupedCount(numbers.selected), SizeText(numbers.selectedBytes)});
    if (numbers.jobRunning)
        // TRANSLATORS: the status line while entries are extracted or taken out (Escape stops it).
        line += " · " + Fill(_("working: {0}% (Esc stops)"), {std::to_string(numbers.jobPercent)});
    if (const std::string check = CheckText(numbers.check); !check.empty())
        line += " · " + check;
    if (!numbers.cutOff.empty())
        line += " · " + numbers.cutOff;
    return line;
}

} // namespace kom::browse
