// The XML file table: element Files with one File element per entry.
#pragma once

#include "format/TableText.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

// One table element as read: its attribute texts, untouched (absent ones
// have no value), kept in a TableTexts.
struct TableRecord {
    TableText name;
    TableText size;
    TableText compressedSize;
    TableText checkSum;
    TableText fileTime;
    TableText algorithm;
};

// One entry as the packer writes it.
struct TableEntry {
    std::string name;            // UTF-8
    std::int32_t size = 0;
    std::int32_t compressedSize = 0;
    std::uint32_t checkSum = 0;  // the running register after this entry
    std::uint32_t fileTime = 0;  // MS-DOS date-time
    // An entry carried over from an earlier table (valid while that table's
    // texts are): its Size, CompressedSize, FileTime and Algorithm texts as
    // they were, an absent one left out, in place of the numbers' usual
    // forms; with keptCheckSum its CheckSum text too (where its value is
    // checkSum, or it is no number).
    const TableRecord* kept = nullptr;
    bool keptCheckSum = false;
};

// Why the table cannot hold text as it is, or nullopt when it can: bytes
// that are not UTF-8, or a character XML 1.0 cannot carry (controls other
// than tab, line feed and carriage return, U+FFFE, U+FFFF).
std::optional<std::string> WhyNotInTable(std::string_view text);

// How an entry is named in messages: its name, or its place in the table
// ("entry #3"; index counts from 0).
std::string EntryLabel(const TableRecord& record, std::size_t index);

// Elements may nest inside the entries at most this deep (the document
// element is depth 1, the entries depth 2).
constexpr std::size_t kDeepestTableElement = 16;

// Reads the table of size bytes at offset in source, one element at a time:
// every element child of the document element, in document order, with any
// element name; attributes other than the six are ignored. Each record's
// texts go into texts, and onRecord gets the record and its index. Throws
// FormatError for a table that is not well-formed XML, carries a document
// type declaration or nests too deep, naming the entry where the fault lies
// inside one; exceptions from onRecord pass through.
void ParseFileTable(const ByteSource& source, std::uint64_t offset, std::uint64_t size, TableTexts& texts,
                    const std::function<void(std::size_t, const TableRecord&)>& onRecord);

// The whole table at once: its records and the texts they show.
struct TableRecords {
    TableTexts texts;
    std::vector<TableRecord> records;
};
TableRecords ParseFileTable(const void* text, std::size_t size);

// The table text: declaration with version 1.0, Files, one empty File per
// entry with Name, Size, CompressedSize, CheckSum, FileTime, Algorithm (of
// a kept entry, those it had). Throws FormatError naming the entry when a
// text cannot be written back as it is (WhyNotInTable).
std::string WriteFileTable(const std::vector<TableEntry>& entries);

// The same text, handed to write a few thousand elements at a time: a
// table of millions of entries is never held whole.
void WriteFileTable(const std::vector<TableEntry>& entries, const std::function<void(std::string_view)>& write);

} // namespace kom
