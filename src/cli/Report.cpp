/*
 * Words the messages of the commands and sends them to std::cerr through ReportError, the one
 * function here that writes. The other reporters put their text into an Error, which is not thrown
 * but only used for its what(), so that messages about a path read alike. WriterOptions hands an
 * operation callbacks that end in the same reporters, along with the interrupt flag and the
 * progress observer.
 */
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/NamedList.h"
#include "cli/TerminalText.h"
#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <iostream>

namespace kom::cli {

void ReportError(const std::string& what)
{
    // Escaped here for all callers, who pass names as they are. A line break inside a name shows
    // as "\x0a", so a message stays on one line.
    std::cerr << "kom: " << TerminalText(what) << std::endl;
}

void ReportWarning(const std::filesystem::path& path, const std::string& entry, const std::string& what)
{
    // TRANSLATORS: {0} is what the warning is about: "warning: 3 names differ only in letter case".
    ReportError(Error(path, entry, Fill(_("warning: {0}"), {what})).what());
}

// Calls report with the indexes from 0 upwards, then says how many were left out. For 25 names
// without all that is 10 calls and "and 15 more"; for 10 or fewer there is no closing line.
void ReportNamed(const std::filesystem::path& path, std::size_t count, bool all,
                 const std::function<void(std::size_t i)>& report)
{
    const std::size_t named = NamedCount(count, all);
    for (std::size_t i = 0; i < named; ++i)
        report(i);
    if (named < count)
        ReportError(Error(path, Fill(Plural("and {0} more (-v names them all)", "and {0} more (-v names them all)",
                                            count - named),
                                     {GroupedCount(count - named)}))
                        .what());
}

void ReportCutOff(const std::filesystem::path& archive, const CutOff& cut, const std::vector<DamagedEntry>& lost,
                  bool all)
{
    ReportNamed(archive, lost.size(), all,
                [&](std::size_t i) { ReportError(Error(archive, lost[i].entry, lost[i].reason).what()); });
    // Comes after the lost entries, so that the summary is what stays in view below a long list,
    // and is printed even when lost is empty.
    ReportError(CutOffText(Utf8FromPath(archive), cut));
}

void ReportDamagedCount(const std::filesystem::path& archive, std::size_t damaged, std::size_t others, bool written)
{
    // One is named just above: a count would say it again.
    if (damaged < 2)
        return;
    // The two counts are grouped once and used as text, while Plural gets the bare numbers, which
    // it needs to choose a form.
    const std::string count = GroupedCount(damaged);
    const std::string rest = GroupedCount(others);
    // TRANSLATORS: {0} "14 entries are damaged", {1} "the other 1,486 were written" (or "are intact"),
    // each said by its own message for its count.
    ReportError(Error(archive, Fill(_("{0}; {1}"),
                                    {Fill(Plural("{0} entry is damaged", "{0} entries are damaged", damaged), {count}),
                                     written ? Fill(Plural("the other {0} was written", "the other {0} were written",
                                                           others),
                                                    {rest})
                                             : Fill(Plural("the other {0} is intact", "the other {0} are intact",
                                                           others),
                                                    {rest})}))
                    .what());
}

std::function<void(const Warning&)> WarningPrinter(const Arguments& arguments)
{
    if (arguments.quiet)
        return nullptr;
    return [](const Warning& warning) { ReportWarning(warning.path, "", warning.reason); };
}

OperationOptions WriterOptions(const Arguments& arguments, ProgressObserver* progress)
{
    // The values are positional and must keep the order OperationOptions expects. The flag goes in
    // by address, so that an interrupt after this call is seen, and progress must outlive the
    // operation.
    OperationOptions options{arguments.threads, progress, &InterruptRequested(), WarningPrinter(arguments),
                             arguments.exclude};
    // Under quiet, waiting keeps its default value, and no notice is printed from here.
    if (!arguments.quiet)
        options.waiting = [](const std::filesystem::path& archive) {
            ReportError(Error(archive, _("waiting for another kom to finish with it")).what());
        };
    return options;
}

} // namespace kom::cli
