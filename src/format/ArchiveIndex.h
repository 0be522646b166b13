// Reading an archive's layout: the header, the file table, and where each
// entry's bytes lie. Every number is checked against the archive's size
// before it is used.
#pragma once

#include "format/ArchiveHeader.h"
#include "format/EntryDecoder.h"
#include "format/FileTable.h"
#include "platform/Streams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kom {

struct IndexedEntry {
    std::string name;            // checked with CheckEntryName
    std::uint64_t offset = 0;    // of the entry's zlib stream in the archive
    std::int32_t compressedSize = 0;
    std::int64_t sizeHint = -1;  // Size, where it is a non-negative integer
    TableRecord record;          // the table's texts, as found

    EntrySpan Span() const { return {offset, static_cast<std::uint64_t>(compressedSize), sizeHint}; }
};

struct ArchiveIndex {
    ArchiveHeader header;
    std::uint64_t archiveSize = 0;
    std::uint64_t dataStart = 0;  // 72 + table size
    std::uint64_t dataEnd = 0;    // just after the last entry's bytes
    std::vector<IndexedEntry> entries;
};

// Throws FormatError, with the entry's name where there is one.
ArchiveIndex ReadArchiveIndex(const ByteSource& archive);

// How an entry is named in messages: its name, or its place in the table.
std::string EntryLabel(const TableRecord& record, std::size_t index);

} // namespace kom
