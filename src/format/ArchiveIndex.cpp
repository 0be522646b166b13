#include "format/ArchiveIndex.h"

#include "format/NumberText.h"
#include "names/EntryName.h"
#include "platform/Error.h"

#include <algorithm>

namespace kom {

namespace {

// The shortest element that passes as an entry: <a Name="x" CompressedSize="0"/>.
constexpr std::uint64_t kSmallestEntryElement = 32;
// Room reserved up front for entries, as the header counts them (an
// untrusted count: beyond this, the list grows as the table is read).
constexpr std::uint64_t kMostReserved = 4 << 20;

std::string PastEndReason(std::string_view compressedSizeText)
{
    return "entry data (CompressedSize " + std::string(compressedSizeText) + ") runs past the end of the file";
}

// Digits in groups of three: 66,281,514.
std::string GroupedDigits(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

} // namespace

std::string CutOffReason(const ArchiveIndex& index)
{
    std::size_t lost = 0;
    for (const IndexedEntry& entry : index.entries)
        lost += PastEndProblem(index, entry) ? 1 : 0;
    return "cut off at " + GroupedDigits(index.archiveSize) + " of " + GroupedDigits(index.dataEnd) + " bytes: " +
           (lost == 1 ? "1 entry lost" : GroupedDigits(lost) + " entries lost");
}

std::optional<std::string> PastEndProblem(const ArchiveIndex& index, const IndexedEntry& entry)
{
    if (entry.offset + static_cast<std::uint64_t>(entry.compressedSize) <= index.archiveSize)
        return std::nullopt;
    return PastEndReason(entry.record.compressedSize.value_or(""));
}

bool BeginsWithSignature(const ByteSource& file)
{
    // The text before the version number: "KOG GC TEAM MASSFILE V."
    const std::string_view words = header::kSignature.substr(0, header::kSignature.rfind('V') + 2);
    char start[header::kSignature.size()];
    return file.ReadAt(0, start, words.size()) == words.size() && std::string_view(start, words.size()) == words;
}

namespace {

ArchiveIndex ReadIndex(const ByteSource& archive, EntriesPastEnd pastEnd)
{
    ArchiveIndex index;
    index.archiveSize = archive.Size();

    std::uint8_t headerBytes[header::kSize];
    if (archive.ReadAt(0, headerBytes, sizeof headerBytes) != sizeof headerBytes)
        throw FormatError("not an archive: the file is shorter than the 72-byte header");
    index.header = DecodeHeader(headerBytes);

    const std::int32_t tableSize = index.header.tableSize;
    if (tableSize < 0)
        throw FormatError("not an archive: the table size " + std::to_string(tableSize) + " is negative");
    index.dataStart = header::kSize + static_cast<std::uint64_t>(tableSize);
    if (index.dataStart > index.archiveSize)
        throw FormatError("not an archive: the table size " + std::to_string(tableSize) +
                          " runs past the end of the file");

    index.entries.reserve(static_cast<std::size_t>(
        std::min({std::uint64_t{index.header.entryCount}, tableSize / kSmallestEntryElement, kMostReserved})));
    std::uint64_t position = index.dataStart;
    const auto onRecord = [&](std::size_t i, const TableRecord& record) {
        if (!record.name)
            throw FormatError("entry has no Name attribute", EntryLabel(record, i));
        if (const std::optional<std::string> unsafe = WhyUnsafe(*record.name))
            throw FormatError(*unsafe, EntryLabel(record, i)); // an empty name is named by its place
        if (!record.compressedSize)
            throw FormatError("entry has no CompressedSize attribute", EntryLabel(record, i));
        const std::string_view text = *record.compressedSize;
        const std::optional<std::int32_t> compressedSize = ParseDecimal(text);
        if (!compressedSize)
            throw FormatError("CompressedSize \"" + std::string(text) + "\" is not a 32-bit decimal integer",
                              EntryLabel(record, i));
        if (*compressedSize < 0)
            throw FormatError("CompressedSize " + std::string(text) + " is negative", EntryLabel(record, i));
        // Positions only grow: the sum of sizes below 2^31 each, one per
        // element of a table below 2^31 bytes, cannot overflow.
        if (position + static_cast<std::uint64_t>(*compressedSize) > index.archiveSize &&
            pastEnd == EntriesPastEnd::Refused)
            throw FormatError(PastEndReason(text), EntryLabel(record, i));
        IndexedEntry entry;
        entry.name = *record.name;
        entry.offset = position;
        entry.compressedSize = *compressedSize;
        if (const auto size = ParseDecimal(record.size); size && *size >= 0)
            entry.sizeHint = *size;
        entry.record = record;
        position += static_cast<std::uint64_t>(*compressedSize);
        index.entries.push_back(entry);
    };
    ParseFileTable(archive, header::kSize, static_cast<std::uint64_t>(tableSize), index.texts, onRecord);
    index.dataEnd = position;
    return index;
}

} // namespace

ArchiveIndex ReadArchiveIndex(const ByteSource& archive, EntriesPastEnd pastEnd)
{
    try {
        return ReadIndex(archive, pastEnd);
    } catch (const FormatError&) {
        // A signature other than the usual one is read where the rest is
        // sound; where nothing is, the file is named for what it is.
        if (!BeginsWithSignature(archive))
            throw FormatError(kNotAnArchive);
        throw;
    }
}

} // namespace kom
