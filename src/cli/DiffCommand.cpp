#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "ops/DiffKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <iostream>
#include <sstream>

namespace kom::cli {

namespace {

// diff's own exit statuses, as diff(1) has them.
constexpr int kSame = 0;
constexpr int kDiffers = 1;
constexpr int kTrouble = 2;

char KindLetter(Difference::Kind kind)
{
    switch (kind) {
    case Difference::Kind::Modified: return 'M';
    case Difference::Kind::Added: return 'A';
    case Difference::Kind::Deleted: return 'D';
    case Difference::Kind::Damaged: return '!';
    }
    return '?';
}

// "1 modified, 0 added, 2 with no file" ("2 deleted" for two archives),
// and ", 1 damaged" where entries are.
std::string DiffCounts(std::size_t modified, std::size_t added, std::size_t missing, std::size_t damaged,
                       bool withFolder)
{
    const std::string counted[] = {
        Fill(Plural("{0} modified", "{0} modified", modified), {std::to_string(modified)}),
        Fill(Plural("{0} added", "{0} added", added), {std::to_string(added)}),
        withFolder ? Fill(Plural("{0} with no file", "{0} with no file", missing), {std::to_string(missing)})
                   : Fill(Plural("{0} deleted", "{0} deleted", missing), {std::to_string(missing)})};
    if (damaged == 0)
        // TRANSLATORS: the last line of kom diff: {0} "1 modified", {1} "0 added", {2} "2 with no file" or
        // "2 deleted", each said by its own message for its count.
        return Fill(_("{0}, {1}, {2}"), {counted[0], counted[1], counted[2]});
    // TRANSLATORS: the last line of kom diff, as "{0}, {1}, {2}", with {3} "1 damaged".
    return Fill(_("{0}, {1}, {2}, {3}"), {counted[0], counted[1], counted[2],
                                          Fill(Plural("{0} damaged", "{0} damaged", damaged), {std::to_string(damaged)})});
}

void PrintJson(const std::string& left, const std::string& right, const DiffReport& report)
{
    std::ostringstream out;
    out << "{\"archive\": " << JsonString(left) << ", \"other\": " << JsonString(right)
        << ", \"differs\": " << (report.differences.empty() ? "false" : "true") << ", \"differences\": [";
    for (std::size_t i = 0; i < report.differences.size(); ++i)
        out << (i ? ",\n  " : "\n  ") << "{\"change\": \"" << KindLetter(report.differences[i].kind)
            << "\", \"name\": " << JsonString(report.differences[i].name) << "}";
    out << (report.differences.empty() ? "]" : "\n]") << ", \"damaged\": [";
    for (std::size_t i = 0; i < report.damaged.size(); ++i)
        out << (i ? ", " : "") << "{\"archive\": " << JsonString(Utf8FromPath(report.damaged[i].first))
            << ", \"entry\": " << JsonString(report.damaged[i].second.entry)
            << ", \"reason\": " << JsonString(report.damaged[i].second.what)
            << ", \"cut\": " << (report.damaged[i].second.lost ? "true" : "false") << "}";
    out << "]}\n";
    std::cout << out.str() << std::flush;
}

} // namespace

void PrintDifferences(const std::vector<Difference>& differences)
{
    for (const Difference& difference : differences)
        std::cout << KindLetter(difference.kind) << ' ' << TerminalText(difference.name) << '\n';
    std::cout << std::flush;
}

int RunDiff(const Arguments& arguments)
{
    const std::string& archiveOperand = arguments.operands.front();
    const std::string* otherOperand = arguments.operands.size() == 2 ? &arguments.operands[1] : nullptr;
    CheckArchiveOperand(archiveOperand, otherOperand != nullptr);
    try {
        if (otherOperand)
            CheckArchiveComesFirst(archiveOperand, {PathFromUtf8(*otherOperand)});   // kom diff FOLDER ARCHIVE
        DiffReport report;
        std::string other;
        bool withFolder = false;
        {
            ProgressLine progress("diff " + archiveOperand, !arguments.quiet);
            const OperationOptions options{arguments.threads, &progress, &InterruptRequested(),
                                           WarningPrinter(arguments)};
            if (otherOperand && !NameInUse(PathFromUtf8(*otherOperand)))
                throw Error(PathFromUtf8(*otherOperand), _("no such archive or folder"));
            if (otherOperand && !IsFolder(PathFromUtf8(*otherOperand))) {
                other = *otherOperand;
                report = DiffArchives(ArchiveOperand(archiveOperand), ArchiveOperand(*otherOperand), options);
            } else {
                const ArchiveAndFolder paths = ArchiveAndFolderOf(archiveOperand, otherOperand);
                other = Utf8FromPath(paths.folder);
                withFolder = true;
                report = DiffFolder(paths.archive, paths.folder, options);
            }
        }
        if (arguments.json) {
            PrintJson(archiveOperand, other, report);
        } else {
            std::vector<Difference> shown;
            std::size_t counts[4] = {0, 0, 0, 0};
            for (const Difference& difference : report.differences) {
                ++counts[static_cast<int>(difference.kind)];
                if (!arguments.changedOnly || difference.kind != Difference::Kind::Deleted)
                    shown.push_back(difference);
            }
            PrintDifferences(shown);
            // One line counts each kind, also those --changed leaves out.
            if (!report.differences.empty())
                std::cout << DiffCounts(counts[0], counts[1], counts[2], counts[3], withFolder) << '\n' << std::flush;
        }
        for (const auto& [archive, problem] : report.damaged)
            if (!problem.lost)
                ReportError(Error(archive, problem.entry, problem.what).what());
        // Each cut-off archive: its entries not compared, few unless -v, and what it lost.
        for (const auto& [archive, cut] : report.cutOffs) {
            std::vector<DamagedEntry> lost;
            for (const auto& [holder, problem] : report.damaged)
                if (problem.lost && holder == archive)
                    lost.push_back({problem.entry, problem.what, true});
            ReportCutOff(archive, cut, lost, arguments.verbose);
        }
        if (!report.damaged.empty() || !report.cutOffs.empty())
            return kTrouble;
        return report.differences.empty() ? kSame : kDiffers;
    } catch (const Error& error) {
        ReportError(error.what());
        return InterruptRequested() ? kInterruptedStatus : kTrouble;
    }
}

} // namespace kom::cli
