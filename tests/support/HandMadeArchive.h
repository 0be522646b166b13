// Archives written byte by byte in a test, so that any field can be wrong.
#pragma once

#include "format/ArchiveIndex.h"

#include <string>
#include <vector>

namespace kom::test {

// An attribute text that leaves the attribute out of the table.
inline const std::string kAbsent = "\x7f(absent)";

struct ArchiveEntry {
    std::string name;
    std::string stream;            // the entry's bytes as stored
    std::string compressedSize;    // empty: the stream's length
    std::string size = "0";
    std::string checkSum;          // empty: the running checksum, as the packer writes it
    std::string fileTime = "0000";
    std::string algorithm = "0";
};

// The index of an archive held in memory.
ArchiveIndex IndexOf(const std::string& bytes);

// An entry's compressed bytes as they lie in an archive held in memory.
std::string StreamOf(const std::string& archive, const IndexedEntry& entry);
// The same entry decoded.
std::string Decoded(const std::string& archive, const IndexedEntry& entry);

// The zlib stream of content at the packer's level.
std::string ZlibStream(const std::string& content);

// Header (with the given signature text), table and data of the entries.
std::string HandMadeArchive(const std::vector<ArchiveEntry>& entries,
                            const std::string& signature = "KOG GC TEAM MASSFILE V.0.3.");

} // namespace kom::test
