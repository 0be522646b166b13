#include "format/ArchiveIndex.h"

#include "format/NumberText.h"
#include "names/EntryName.h"
#include "platform/Error.h"
#include "platform/Translation.h"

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
    // TRANSLATORS: "entry" is a file inside the archive; CompressedSize is the
    // name of the table's attribute and stays as it is.
    return Fill(_("entry data (CompressedSize {0}) runs past the end of the file"), {compressedSizeText});
}

} // namespace

std::optional<CutOff> CutOffOf(const ArchiveIndex& index)
{
    if (index.dataEnd <= index.archiveSize)
        return std::nullopt;
    CutOff cut{index.archiveSize, index.dataEnd, 0};
    for (const IndexedEntry& entry : index.entries)
        cut.lost += PastEndProblem(index, entry) ? 1 : 0;
    return cut;
}

std::string CutOffText(std::string_view archive, const CutOff& cut)
{
    // TRANSLATORS: the archive was cut off (its download or copy stopped
    // early); {0} is the archive, {1} the file's size, {2} the size its
    // entries need and {3} the number of entries whose data is missing.
    return Fill(Plural("{0} is cut off at {1} of {2} bytes: {3} entry lost",
                       "{0} is cut off at {1} of {2} bytes: {3} entries lost", cut.lost),
                {archive, GroupedDigits(cut.fileSize), GroupedDigits(cut.needed), GroupedDigits(cut.lost)});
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
        throw FormatError(_("not an archive: the file is shorter than the 72-byte header"));
    index.header = DecodeHeader(headerBytes);

    const std::int32_t tableSize = index.header.tableSize;
    if (tableSize < 0)
        // TRANSLATORS: the table is the archive's file table, the list of its entries.
        throw FormatError(Fill(_("not an archive: the table size {0} is negative"), {std::to_string(tableSize)}));
    index.dataStart = header::kSize + static_cast<std::uint64_t>(tableSize);
    if (index.dataStart > index.archiveSize)
        throw FormatError(
            Fill(_("not an archive: the table size {0} runs past the end of the file"), {std::to_string(tableSize)}));

    // The most entries the table can hold, as far as room is reserved up front.
    const auto mostHeld = static_cast<std::size_t>(
        std::min(static_cast<std::uint64_t>(tableSize) / kSmallestEntryElement, kMostReserved));
    index.entries.reserve(std::min(static_cast<std::size_t>(index.header.entryCount), mostHeld));
    std::uint64_t position = index.dataStart;
    const auto onRecord = [&](std::size_t i, const TableRecord& record) {
        if (!record.name)
            // TRANSLATORS: Name is the name of the table's attribute and stays as it is.
            throw FormatError(_("entry has no Name attribute"), EntryLabel(record, i));
        if (const std::optional<std::string> unsafe = WhyUnsafe(*record.name))
            throw FormatError(*unsafe, EntryLabel(record, i)); // an empty name is named by its place
        if (!record.compressedSize)
            throw FormatError(_("entry has no CompressedSize attribute"), EntryLabel(record, i));
        const std::string_view text = *record.compressedSize;
        const std::optional<std::int32_t> compressedSize = ParseDecimal(text);
        if (!compressedSize)
            throw FormatError(Fill(_("CompressedSize \"{0}\" is not a 32-bit decimal integer"), {text}),
                              EntryLabel(record, i));
        if (*compressedSize < 0)
            throw FormatError(Fill(_("CompressedSize {0} is negative"), {text}), EntryLabel(record, i));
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
        // A header that counts fewer entries than the table lists: room for
        // all the table can hold at once, not step by step, as the steps
        // left behind would stay in the heap for the rest of the run.
        if (index.entries.size() == index.entries.capacity())
            index.entries.reserve(std::max(index.entries.size() * 2, mostHeld));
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
            throw NotAnArchive();
        throw;
    }
}

} // namespace kom
