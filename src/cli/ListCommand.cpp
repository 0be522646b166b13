/*
 * Opens the archive named by the first operand, picks entries by the patterns after it, and prints
 * them to std::cout as JSON or as a table with a total line. The selection is a list of indexes
 * into the archive's entries, and the totals and both outputs walk it in the same order. Unmatched
 * patterns and a cut-off archive are reported once the listing has been flushed, and they decide
 * the exit status.
 */
#include "cli/Commands.h"
#include "cli/ListedText.h"
#include "cli/TerminalText.h"
#include "format/NumberText.h"
#include "names/NamePattern.h"
#include "ops/OpenArchive.h"
#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <cstdio>
#include <iostream>

namespace kom::cli {

namespace {

// The size is parsed from the record's text. One that does not parse counts as 0, so it adds
// nothing to the totals and gets "-" as its ratio unless the entry is cut.
std::int64_t SizeOf(const TableRecord& record)
{
    const std::optional<std::int32_t> size = ParseDecimal(record.size);
    return size.value_or(0);
}

} // namespace

int RunList(const Arguments& arguments)
{
    // There must be at least one operand here: front() and the begin() + 1 below both rely on it.
    const std::filesystem::path path = ArchiveOperand(arguments.operands.front());
    // A cut-off archive is listed whole: the table tells what was in it.
    const OpenedArchive archive = OpenArchive(path, EntriesPastEnd::Kept);
    const std::optional<CutOff> cutOff = CutOffOf(archive.index);
    // Asked for each entry, as a cut-off archive can still hold entries whose data lies before the
    // cut.
    const auto isCut = [&](const IndexedEntry& entry) { return PastEndProblem(archive.index, entry).has_value(); };
    const std::vector<IndexedEntry>& all = archive.index.entries;
    const std::vector<std::string> patterns(arguments.operands.begin() + 1, arguments.operands.end());
    NameSelection selection;
    if (patterns.empty()) {
        // Without patterns every index is chosen, in archive order, so that the code below needs
        // no second path.
        selection.chosen.resize(all.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            selection.chosen[i] = i;
    } else {
        std::vector<std::string_view> names;
        names.reserve(all.size());
        for (const IndexedEntry& entry : all)
            names.push_back(entry.name);
        // Patterns that match nothing come back in unmatched; they do not stop the listing of what
        // the others found.
        selection = SelectNames(patterns, names, arguments.ignoreCase || kNamesIgnoreCase);
    }
    const std::vector<std::size_t>& entries = selection.chosen;
    // Summed in 64 bits: a single size is a 32-bit value, but a few large entries together can
    // pass that range.
    std::int64_t totalSize = 0;
    std::int64_t totalCompressed = 0;
    for (const std::size_t i : entries) {
        totalSize += SizeOf(all[i].record);
        totalCompressed += all[i].compressedSize;
    }

    // Written as it is made: a copy of a million-line listing would cost
    // more than the index it comes from.
    std::ostream& out = std::cout;
    if (arguments.json) {
        out << "{\"archive\": " << JsonString(Utf8FromPath(path)) << ", \"entries\": [";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const IndexedEntry& entry = all[entries[i]];
            // The separator goes before each entry except the first, so no comma is left after the
            // last. A missing checksum or time is written as an empty string, not as null.
            out << (i ? ",\n  " : "\n  ") << "{\"name\": " << JsonString(entry.name)
                << ", \"size\": " << SizeOf(entry.record) << ", \"compressedSize\": " << entry.compressedSize
                << ", \"checkSum\": " << JsonString(entry.record.checkSum.value_or(""))
                << ", \"fileTime\": " << JsonString(entry.record.fileTime.value_or(""))
                << ", \"localTime\": " << JsonString(DateTimeText(entry.record.fileTime))
                << ", \"cut\": " << (isCut(entry) ? "true" : "false") << "}";
        }
        // With nothing chosen the array closes at once as "[]". count is what was listed,
        // archiveEntries what the archive holds.
        out << (entries.empty() ? "]" : "\n]") << ", \"count\": " << entries.size()
            << ", \"archiveEntries\": " << all.size() << ", \"totalSize\": " << totalSize
            << ", \"totalCompressedSize\": " << totalCompressed << "}\n";
    } else {
        // The header takes 71 characters, so it fits. For the entries only the numbers and the
        // ratio go through this buffer; the name, which has no length limit, is streamed.
        char row[96];
        std::snprintf(row, sizeof row, "%12s %12s %7s  %-8s  %-19s  %s\n", "Size", "Compressed", "Ratio", "CheckSum",
                      "FileTime", "Name");
        out << row;
        for (const std::size_t i : entries) {
            const IndexedEntry& entry = all[i];
            const std::int64_t size = SizeOf(entry.record);
            // An entry whose data lies past the end of the file: "cut" for its ratio.
            std::snprintf(row, sizeof row, "%12lld %12d %7s  ", static_cast<long long>(size), entry.compressedSize,
                          isCut(entry) ? kCutRatio : RatioText(size, entry.compressedSize).c_str());
            // The name stands last and unpadded, so that its length cannot shift another column.
            out << row << ColumnText(entry.record.checkSum.value_or(""), 8) << "  "
                << ColumnText(DateTimeText(entry.record.fileTime), 19) << "  " << TerminalText(entry.name) << '\n';
        }
        // "3 entries", or with patterns "2 of 3 entries".
        const std::size_t of = patterns.empty() ? entries.size() : all.size();
        const std::string count =
            patterns.empty()
                // TRANSLATORS: the total line of kom list; an entry is a file inside the archive.
                ? Fill(Plural("{0} entry", "{0} entries", of), {std::to_string(of)})
                // TRANSLATORS: the total line of kom list with patterns: {0} of the archive's {1} entries are listed.
                : Fill(Plural("{0} of {1} entry", "{0} of {1} entries", of),
                       {std::to_string(entries.size()), std::to_string(of)});
        char total[96];
        std::snprintf(total, sizeof total, "%12lld %12lld %7s  ", static_cast<long long>(totalSize),
                      static_cast<long long>(totalCompressed), RatioText(totalSize, totalCompressed).c_str());
        out << total << count << '\n';
    }
    // Flushed before anything goes to stderr, so that on a shared terminal the messages follow the
    // listing.
    out << std::flush;
    for (const std::string& pattern : selection.unmatched)
        ReportError(Error(path, pattern, _(kNoEntryMatches)).what());
    if (cutOff)
        ReportError(CutOffText(Utf8FromPath(path), *cutOff));
    return selection.unmatched.empty() && !cutOff ? 0 : 1;
}

} // namespace kom::cli
