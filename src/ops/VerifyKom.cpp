#include "ops/VerifyKom.h"

#include "format/ArchiveIndex.h"
#include "format/Checksum.h"
#include "format/EntryDecoder.h"
#include "format/NumberText.h"
#include "ops/OrderedPipeline.h"
#include "platform/Error.h"
#include "platform/File.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kom {

namespace {

struct Checked {
    std::optional<DecodedEntry> decoded;
    std::string failure;
};

// The standard CRC-32 of a stretch of the archive, read in pieces.
std::uint32_t CrcOf(const ByteSource& archive, std::uint64_t offset, std::uint64_t length)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
    std::uint32_t crc = 0;
    while (length > 0) {
        const std::size_t n = archive.ReadAt(offset, buffer.data(), std::min<std::uint64_t>(length, buffer.size()));
        if (n == 0)
            break;
        crc = StreamCrc(crc, buffer.data(), n);
        offset += n;
        length -= n;
    }
    return crc;
}

} // namespace

VerifyReport VerifyKom(const std::filesystem::path& archivePath, const OperationOptions& options)
{
    VerifyReport report;
    const File file = File::OpenRead(archivePath);
    ArchiveIndex index;
    try {
        index = ReadArchiveIndex(file);
    } catch (const FormatError& error) {
        report.problems.push_back({error.entry(), error.what()});
        return report;
    }
    const std::vector<IndexedEntry>& entries = index.entries;
    report.entries = entries.size();
    std::size_t unlisted = 0;
    const auto note = [&](std::string_view entry, std::string what) {
        if (report.problems.size() < kMostProblemsListed)
            report.problems.push_back({std::string(entry), std::move(what)});
        else
            ++unlisted;
    };

    if (index.header.entryCount != entries.size())
        note("", "the header counts " + std::to_string(index.header.entryCount) + " entries, the table lists " +
                     std::to_string(entries.size()));

    if (options.progress)
        options.progress->Started(entries.size(), index.dataEnd - index.dataStart);
    const unsigned threads = ThreadCount(options);
    std::uint32_t reg = 0;
    RunOrdered<Checked>(
        // Each result is a few fields that its slot holds anyway.
        entries.size(), threads, LargestFirst(entries.size(), [&](std::size_t i) { return entries[i].compressedSize; }),
        [&](std::size_t i, const std::atomic<bool>&) {
            Checked checked;
            NullSink discard;
            try {
                checked.decoded = DecodeEntry(file, entries[i].Span(), discard, true);
            } catch (const FormatError& error) {
                checked.failure = error.what();
            }
            return checked;
        },
        [&](std::size_t i, const Checked& checked) {
            const IndexedEntry& entry = entries[i];
            const auto length = static_cast<std::uint64_t>(entry.compressedSize);
            // The chain goes on through a damaged entry, so one bad entry
            // does not make every later CheckSum look wrong.
            if (!checked.decoded)
                note(entry.name, checked.failure);
            const std::uint32_t crc = checked.decoded ? checked.decoded->streamCrc : CrcOf(file, entry.offset, length);
            reg = ChecksumChain(reg, crc, length);

            const std::optional<std::int32_t> size = entry.record.size ? ParseDecimal(*entry.record.size) : std::nullopt;
            if (!size)
                note(entry.name,
                     "Size \"" + std::string(entry.record.size.value_or("")) + "\" is not a 32-bit decimal integer");
            else if (checked.decoded && checked.decoded->decodedSize != static_cast<std::uint64_t>(*size))
                note(entry.name, "Size is " + std::string(*entry.record.size) + ", the data decodes to " +
                                     std::to_string(checked.decoded->decodedSize) + " bytes");
            if (checked.decoded)
                report.decodedBytes += checked.decoded->decodedSize;

            const std::optional<std::uint32_t> checkSum =
                entry.record.checkSum ? ParseHex(*entry.record.checkSum) : std::nullopt;
            if (!checkSum || *checkSum != reg)
                note(entry.name, "CheckSum is \"" + std::string(entry.record.checkSum.value_or("")) +
                                     "\", the running checksum is " + HexText(reg));
            if (options.progress)
                options.progress->Advanced(i + 1, entry.offset + length - index.dataStart);
        });

    if (index.dataEnd != index.archiveSize)
        note("", std::to_string(index.archiveSize - index.dataEnd) + " bytes follow the last entry's data");
    if (unlisted > 0)
        report.problems.push_back({"", std::to_string(unlisted) + " more problems are not listed"});
    return report;
}

} // namespace kom
