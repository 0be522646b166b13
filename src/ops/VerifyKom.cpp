#include "ops/VerifyKom.h"

#include "format/ArchiveIndex.h"
#include "format/Checksum.h"
#include "format/EntryDecoder.h"
#include "format/NumberText.h"
#include "format/StrictReading.h"
#include "ops/ChainWalk.h"
#include "ops/OrderedPipeline.h"
#include "ops/ProgressSource.h"
#include "ops/StopPolling.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Translation.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kom {

namespace {

// What a worker found of one entry. The ordered run keeps a slot for every
// entry of the table, so what is rare (a failure, bytes after the stream)
// is held apart, and only while it may still be listed: a table of a
// million entries, each damaged, costs a million small slots.
struct Checked {
    struct Rare {
        std::string failure;
        std::optional<std::string> trailing;   // bytes after the zlib stream
    };
    std::uint64_t decodedSize = 0;             // where decoded
    std::uint32_t streamCrc = 0;               // where decoded
    bool decoded = false;
    bool pastEnd = false;                      // the data runs past the end of the file: never read
    bool trailing = false;                     // bytes follow the zlib stream
    std::unique_ptr<Rare> rare;                // the texts, where they may be listed

    Rare& Noted()
    {
        if (!rare)
            rare = std::make_unique<Rare>();
        return *rare;
    }
    std::string Failure() const { return rare ? rare->failure : std::string(); }
};

// The standard CRC-32 of a stretch of the archive, read in pieces.
std::uint32_t CrcOf(const ByteSource& archive, std::uint64_t offset, std::uint64_t length)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
    std::uint32_t crc = 0;
    while (length > 0) {
        const std::size_t n = archive.ReadAt(offset, buffer.data(), std::min<std::uint64_t>(length, buffer.size()));
        // The source ended early: without this the length would no longer shrink and the loop
        // would not end. The result then covers only the bytes that were read.
        if (n == 0)
            break;
        crc = StreamCrc(crc, buffer.data(), n);
        offset += n;
        length -= n;
    }
    return crc;
}

// The kind of an entry's problem, in the order the problems are looked for:
// data that does not decode, then the CheckSum, then the Size (damage of
// the data too).
EntryFinding FindingOf(bool decoded, bool hasCheckSum, bool checkSumIsNumber, bool follows)
{
    if (decoded && (!hasCheckSum || !checkSumIsNumber || !follows))
        return EntryFinding::CheckSumBroken;
    return EntryFinding::Damaged;
}


// What the check finds of an entry, from what its data gave (checked, and
// crc, the standard CRC-32 of its stored bytes), the chain standing at
// before, which is moved on past it: its finding and, unless Intact, the
// problem's text.
struct Judged {
    EntryFinding finding = EntryFinding::Intact;
    std::string problem;
};

Judged Judge(const IndexedEntry& entry, const Checked& checked, std::uint32_t crc, ChainPoint& before)
{
    const TableRecord& record = entry.record;
    const auto length = static_cast<std::uint64_t>(entry.compressedSize);
    const std::optional<std::uint32_t> stored = ParseHex(record.checkSum);
    const ChainLink link = FollowLink(before, stored, crc, length, checked.decoded);
    before = link.after;
    const std::uint32_t expected = link.expected;
    const bool follows = link.follows;

    const std::optional<std::int32_t> size = ParseDecimal(record.size);
    std::string problem;
    if (!checked.decoded)
        problem = checked.Failure();
    else if (!record.checkSum)
        // TRANSLATORS: CheckSum and Size are names of the table's attributes and stay as they are.
        problem = Fill(_("entry has no CheckSum attribute; the data gives {0}"), {HexText(expected)});
    else if (!stored)
        problem = Fill(_("CheckSum \"{0}\" is not a hexadecimal number; the data gives {1}"),
                       {*record.checkSum, HexText(expected)});
    else if (!follows)
        problem = Fill(_("CheckSum is \"{0}\", the data gives {1} (damaged data, or a CheckSum that was "
                         "changed)"),
                       {*record.checkSum, HexText(expected)});
    else if (!size)
        problem = Fill(_("Size \"{0}\" is not a 32-bit decimal integer"), {record.size.value_or("")});
    else if (checked.decodedSize != static_cast<std::uint64_t>(*size))
        problem = Fill(Plural("Size is {0}, the data decodes to {1} byte",
                              "Size is {0}, the data decodes to {1} bytes", checked.decodedSize),
                       {*record.size, std::to_string(checked.decodedSize)});
    if (checked.decoded && problem.empty())
        return {};
    return {FindingOf(checked.decoded, record.checkSum.has_value(), stored.has_value(), follows), std::move(problem)};
}

// Decodes entry i, as the check reads it.
Checked Decode(const ByteSource& archive, const ArchiveIndex& index, std::size_t i, const OperationOptions& options,
               const std::filesystem::path& archivePath, const std::atomic<bool>& problemsFull,
               const std::atomic<bool>& warningsFull)
{
    const std::vector<IndexedEntry>& entries = index.entries;
    Checked checked;
    // The entry's bytes as they are decoded, inside a large one too;
    // every way out counts them all, once.
    const ProgressSource source(archive, options.progress);
    const struct Counted {
        const ProgressSource& source;
        std::uint64_t size;
        ~Counted() { source.Finish(size); }
    } counted{source, PastEndProblem(index, entries[i]) ? 0 : entries[i].Span().compressedSize};
    if (const std::optional<std::string> pastEnd = PastEndProblem(index, entries[i])) {
        checked.pastEnd = true;
        if (!problemsFull)
            checked.Noted().failure = *pastEnd;
        return checked;
    }
    NullSink discard;
    StopPollingSink decoded(discard, options, archivePath);
    try {
        const DecodedEntry entry = DecodeEntry(source, entries[i].Span(), decoded, true);
        checked.decoded = true;
        checked.decodedSize = entry.decodedSize;
        checked.streamCrc = entry.streamCrc;
        if (std::optional<std::string> trailing = TrailingBytesWarning(archive, entries[i].Span(), entry.streamBytes)) {
            checked.trailing = true;
            if (!warningsFull)
                checked.Noted().trailing = std::move(trailing);
        }
    } catch (const FormatError& error) {
        if (!problemsFull)
            checked.Noted().failure = error.what();
    }
    return checked;
}

// A header that miscounts the entries, as the check says it.
std::optional<std::string> HeaderCountProblem(const ArchiveIndex& index)
{
    if (index.header.entryCount == index.entries.size())
        return std::nullopt;
    // TRANSLATORS: the header is the archive's first 72 bytes, the table its list of entries.
    return Fill(Plural("the header counts {0} entry, the table lists {1}",
                       "the header counts {0} entries, the table lists {1}", index.header.entryCount),
                {std::to_string(index.header.entryCount), std::to_string(index.entries.size())});
}

// Bytes after the last entry's data, as the check says it.
std::optional<std::string> TrailingDataProblem(const ArchiveIndex& index)
{
    if (index.dataEnd >= index.archiveSize)
        return std::nullopt;
    return Fill(Plural("{0} byte follows the last entry's data", "{0} bytes follow the last entry's data",
                       index.archiveSize - index.dataEnd),
                {std::to_string(index.archiveSize - index.dataEnd)});
}

} // namespace

VerifyReport VerifyKom(const std::filesystem::path& archivePath, const OperationOptions& options,
                       std::size_t mostListed)
{
    const File file = File::OpenRead(archivePath);
    ArchiveIndex index;
    try {
        index = ReadArchiveIndex(file, EntriesPastEnd::Kept);
    } catch (const FormatError& error) {
        VerifyReport report;
        report.problems.push_back({error.entry(), error.what()});
        return report;
    }
    return VerifyIndex(file, index, archivePath, options, nullptr, mostListed);
}

VerifyReport VerifyIndex(const ByteSource& file, const ArchiveIndex& index, const std::filesystem::path& archivePath,
                         const OperationOptions& options, const EntryChecked& heard, std::size_t mostListed)
{
    VerifyReport report;
    const std::vector<IndexedEntry>& entries = index.entries;
    report.entries = entries.size();
    report.cutOff = CutOffOf(index);
    // Problems and warnings alike: the first mostListed listed, the rest counted.
    std::size_t unlisted = 0;
    std::size_t unlistedWarnings = 0;
    // Set once as many are listed as may be: the workers then keep no text
    // that would only be counted.
    std::atomic<bool> problemsFull{mostListed == 0};
    std::atomic<bool> warningsFull{mostListed == 0};
    const auto note = [&](std::string_view entry, std::string what, bool lost = false) {
        report.damagedEntries += !entry.empty() && !lost ? 1 : 0;
        if (report.problems.size() < mostListed)
            report.problems.push_back({std::string(entry), std::move(what), lost});
        else
            ++unlisted;
        if (report.problems.size() >= mostListed)
            problemsFull = true;
    };
    const auto warn = [&](std::string_view entry, std::string what) {
        if (report.warnings.size() < mostListed)
            report.warnings.push_back({std::string(entry), std::move(what)});
        else
            ++unlistedWarnings;
        if (report.warnings.size() >= mostListed)
            warningsFull = true;
    };

    if (std::optional<std::string> problem = HeaderCountProblem(index))
        note("", std::move(*problem));

    for (const std::string& warning : HeaderWarnings(index.header))
        warn("", warning);

    if (options.progress)
        options.progress->Started(entries.size(), index.dataEnd - index.dataStart);
    const unsigned threads = ThreadCount(options);
    // Where the CheckSum chain stands before the next entry (FollowLink).
    ChainPoint before;
    // Every read of the archive, and every piece decoded, looks for a stop
    // request: one large entry is no reason to keep the user waiting.
    const StopPollingSource archive(file, options, archivePath);
    RunOrdered<Checked>(
        // Each result is a few fields that its slot holds anyway.
        entries.size(), threads, LargestFirst(entries.size(), [&](std::size_t i) { return entries[i].compressedSize; }),
        [&](std::size_t i, const std::atomic<bool>&) {
            return Decode(archive, index, i, options, archivePath, problemsFull, warningsFull);
        },
        [&](std::size_t i, const Checked& checked) {
            ThrowIfStopped(options, archivePath);
            const IndexedEntry& entry = entries[i];
            const TableRecord& record = entry.record;
            if (checked.pastEnd) {
                // Every entry after it lies past the end too: no chain to keep.
                note(entry.name, checked.Failure(), true);
                if (heard)
                    heard(i, EntryFinding::CutOff, checked.Failure());
                for (std::string& warning : RecordWarnings(record))
                    warn(entry.name, std::move(warning));
                if (options.progress)
                    options.progress->Advanced(
                        i + 1, entry.offset + static_cast<std::uint64_t>(entry.compressedSize) - index.dataStart);
                return;
            }
            const auto length = static_cast<std::uint64_t>(entry.compressedSize);
            const std::uint32_t crc = checked.decoded ? checked.streamCrc : CrcOf(archive, entry.offset, length);
            const Judged judged = Judge(entry, checked, crc, before);
            const std::string& problem = judged.problem;
            const bool faulty = judged.finding != EntryFinding::Intact;
            if (heard)
                heard(i, judged.finding, problem);
            if (faulty)
                note(entry.name, problem);
            if (checked.decoded)
                report.decodedBytes += checked.decodedSize;

            for (std::string& warning : RecordWarnings(record))
                warn(entry.name, std::move(warning));
            if (checked.trailing)
                warn(entry.name, checked.rare && checked.rare->trailing ? *checked.rare->trailing : std::string());
            if (options.progress)
                options.progress->Advanced(i + 1, entry.offset + length - index.dataStart);
        });

    if (std::optional<std::string> problem = TrailingDataProblem(index))
        note("", std::move(*problem));
    if (unlisted > 0)
        report.problems.push_back(
            {"", Fill(Plural("{0} more problem is not listed", "{0} more problems are not listed", unlisted),
                      {std::to_string(unlisted)})});
    if (unlistedWarnings > 0)
        report.warnings.push_back({"", Fill(Plural("{0} more warning is not listed", "{0} more warnings are not listed",
                                                   unlistedWarnings),
                                            {std::to_string(unlistedWarnings)})});
    return report;
}

VerifyReport VerifyEntries(const ByteSource& file, const ArchiveIndex& index, const std::filesystem::path& archivePath,
                           const std::vector<std::size_t>& chosen, const std::vector<std::size_t>& relinked,
                           const OperationOptions& options, const EntryChecked& heard,
                           const ChainWalk::KnownIntact& known)
{
    const std::vector<IndexedEntry>& entries = index.entries;
    VerifyReport report;
    report.entries = chosen.size() + relinked.size();
    const auto note = [&](std::string_view entry, std::string what, bool lost = false) {
        report.damagedEntries += !entry.empty() && !lost ? 1 : 0;
        if (report.problems.size() < kMostProblemsListed)
            report.problems.push_back({std::string(entry), std::move(what), lost});
    };
    if (std::optional<std::string> problem = HeaderCountProblem(index))
        note("", std::move(*problem));
    const auto lengthOf = [&](std::size_t i) -> std::uint64_t {
        return PastEndProblem(index, entries[i]) ? 0 : static_cast<std::uint64_t>(entries[i].compressedSize);
    };
    // Both lists in one, in table order: true where the entry is decoded.
    std::vector<std::pair<std::size_t, bool>> all;
    all.reserve(chosen.size() + relinked.size());
    std::uint64_t total = 0;
    for (const std::size_t i : chosen) {
        all.emplace_back(i, true);
        total += lengthOf(i);
    }
    for (const std::size_t i : relinked)
        all.emplace_back(i, false);
    std::sort(all.begin(), all.end());
    if (options.progress)
        options.progress->Started(chosen.size(), total);
    const StopPollingSource archive(file, options, archivePath);
    // The entries checked so far: whether their data decoded.
    std::unordered_map<std::size_t, bool> decodedOf;
    ChainWalk walk(archive, index, archivePath, options, [&](std::size_t i) -> std::optional<bool> {
        if (const auto found = decodedOf.find(i); found != decodedOf.end())
            return found->second;
        return known ? known(i) : std::nullopt;
    });
    const std::atomic<bool> problemsFull{false};
    const std::atomic<bool> warningsFull{true};   // no warnings are listed
    std::size_t decodedCount = 0;
    std::uint64_t done = 0;
    RunOrdered<Checked>(
        all.size(), ThreadCount(options),
        LargestFirst(all.size(), [&](std::size_t k) { return all[k].second ? entries[all[k].first].compressedSize : 0; }),
        [&](std::size_t k, const std::atomic<bool>&) {
            const auto [i, decode] = all[k];
            if (decode)
                return Decode(archive, index, i, options, archivePath, problemsFull, warningsFull);
            // Its data decodes, as a check found before: only the link is
            // judged, from the stored bytes, and never the Size.
            Checked checked;
            checked.decoded = true;
            checked.streamCrc = CrcOf(archive, entries[i].offset, lengthOf(i));
            const std::optional<std::int32_t> size = ParseDecimal(entries[i].record.size);
            checked.decodedSize = size ? static_cast<std::uint64_t>(*size) : 0;
            return checked;
        },
        [&](std::size_t k, const Checked& checked) {
            ThrowIfStopped(options, archivePath);
            const auto [i, decode] = all[k];
            const IndexedEntry& entry = entries[i];
            if (checked.pastEnd) {
                note(entry.name, checked.Failure(), true);
                if (heard)
                    heard(i, EntryFinding::CutOff, checked.Failure());
            } else {
                const auto length = static_cast<std::uint64_t>(entry.compressedSize);
                const std::uint32_t crc = checked.decoded ? checked.streamCrc : CrcOf(archive, entry.offset, length);
                ChainPoint before = walk.Before(i);
                const Judged judged = Judge(entry, checked, crc, before);
                decodedOf[i] = checked.decoded;
                if (heard)
                    heard(i, judged.finding, judged.problem);
                if (judged.finding != EntryFinding::Intact)
                    note(entry.name, judged.problem);
                if (checked.decoded && decode)
                    report.decodedBytes += checked.decodedSize;
            }
            if (decode) {
                done += lengthOf(i);
                if (options.progress)
                    options.progress->Advanced(++decodedCount, done);
            }
        });
    if (std::optional<std::string> problem = TrailingDataProblem(index))
        note("", std::move(*problem));
    return report;
}

} // namespace kom
