// The XML file table: element Files with one File element per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kom {

// One table element as read, attribute texts untouched (absent = nullopt).
struct TableRecord {
    std::optional<std::string> name;
    std::optional<std::string> size;
    std::optional<std::string> compressedSize;
    std::optional<std::string> checkSum;
    std::optional<std::string> fileTime;
    std::optional<std::string> algorithm;
};

// One entry as the packer writes it.
struct TableEntry {
    std::string name;            // UTF-8
    std::int32_t size = 0;
    std::int32_t compressedSize = 0;
    std::uint32_t checkSum = 0;  // the running register after this entry
    std::uint32_t fileTime = 0;  // MS-DOS date-time
};

// Every element child of the document element, in document order; any
// element name and extra attributes are accepted. Throws FormatError.
std::vector<TableRecord> ParseFileTable(const void* text, std::size_t size);

// The table text: declaration with version 1.0, Files, one empty File per
// entry with Name, Size, CompressedSize, CheckSum, FileTime, Algorithm.
std::string WriteFileTable(const std::vector<TableEntry>& entries);

} // namespace kom
