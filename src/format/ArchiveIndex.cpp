#include "format/ArchiveIndex.h"

#include "format/EntryName.h"
#include "format/NumberText.h"
#include "platform/Error.h"

namespace kom {

std::string EntryLabel(const TableRecord& record, std::size_t index)
{
    if (record.name && !record.name->empty())
        return *record.name;
    return "entry #" + std::to_string(index + 1);
}

ArchiveIndex ReadArchiveIndex(const ByteSource& archive)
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

    std::string table(static_cast<std::size_t>(tableSize), '\0');
    if (archive.ReadAt(header::kSize, table.data(), table.size()) != table.size())
        throw FormatError("the file ended while the table was read");
    std::vector<TableRecord> records = ParseFileTable(table.data(), table.size());

    std::uint64_t position = index.dataStart;
    for (std::size_t i = 0; i < records.size(); ++i) {
        TableRecord& record = records[i];
        const std::string label = EntryLabel(record, i);
        if (!record.name)
            throw FormatError("entry has no Name attribute", label);
        try {
            CheckEntryName(*record.name);
        } catch (const FormatError& error) {
            throw FormatError(error.what(), label); // an empty name is named by its place
        }
        if (!record.compressedSize)
            throw FormatError("entry has no CompressedSize attribute", label);
        const std::optional<std::int32_t> compressedSize = ParseDecimal(*record.compressedSize);
        if (!compressedSize)
            throw FormatError("CompressedSize \"" + *record.compressedSize + "\" is not a 32-bit decimal integer",
                              label);
        if (*compressedSize < 0)
            throw FormatError("CompressedSize " + *record.compressedSize + " is negative", label);
        if (position + static_cast<std::uint64_t>(*compressedSize) > index.archiveSize)
            throw FormatError("entry data (CompressedSize " + *record.compressedSize +
                                  ") runs past the end of the file",
                              label);
        IndexedEntry entry;
        entry.name = *record.name;
        entry.offset = position;
        entry.compressedSize = *compressedSize;
        if (const auto size = record.size ? ParseDecimal(*record.size) : std::nullopt; size && *size >= 0)
            entry.sizeHint = *size;
        entry.record = std::move(record);
        position += static_cast<std::uint64_t>(*compressedSize);
        index.entries.push_back(std::move(entry));
    }
    index.dataEnd = position;
    return index;
}

} // namespace kom
