/*
 * Builds archives in memory and takes them apart again. HandMadeArchive joins a header, an XML
 * table and the streams of the entries. IndexOf runs the library's reader over such bytes, and
 * StreamOf and Decoded use the entries it returns to cut out and inflate the data. Offsets count
 * from the start of the whole archive.
 */
#include "support/HandMadeArchive.h"

#include "format/ArchiveHeader.h"
#include "format/Checksum.h"
#include "format/EntryCodec.h"
#include "format/NumberText.h"
#include "platform/MemoryStream.h"
#include "platform/Streams.h"

namespace kom::test {

ArchiveIndex IndexOf(const std::string& bytes)
{
    const MemorySource source(bytes.data(), bytes.size());
    return ReadArchiveIndex(source);
}

std::string StreamOf(const std::string& archive, const IndexedEntry& entry)
{
    // An offset past the end makes substr throw std::out_of_range; a size that runs past the end
    // gives a shorter string.
    return archive.substr(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.compressedSize));
}

std::string Decoded(const std::string& archive, const IndexedEntry& entry)
{
    MemoryStream source;
    MemoryStream dest;
    const std::string stream = StreamOf(archive, entry);
    source.Write(stream.data(), stream.size());
    InflateStream(source, dest);
    return std::string(dest.Data(), dest.Data() + dest.Size());
}

std::string ZlibStream(const std::string& content)
{
    MemoryStream source;
    MemoryStream dest;
    source.Write(content.data(), content.size());
    DeflateStream(source, dest, 2);
    return std::string(dest.Data(), dest.Data() + dest.Size());
}

std::string HandMadeArchive(const std::vector<ArchiveEntry>& entries, const std::string& signature)
{
    std::string table = "<?xml version=\"1.0\"?><Files>";
    std::string data;
    std::uint32_t reg = 0;
    for (const ArchiveEntry& entry : entries) {
        // reg carries over from entry to entry, so the second entry's value covers both streams.
        // It advances even when an entry brings its own checkSum, which keeps the later ones
        // right.
        ChecksumUpdate(entry.stream.data(), entry.stream.size(), reg);
        const std::string compressedSize =
            entry.compressedSize.empty() ? std::to_string(entry.stream.size()) : entry.compressedSize;
        const auto attribute = [](const char* name, const std::string& text) {
            // The text is not escaped: a quote or "&" in a name reaches the table as it is.
            return text == kAbsent ? std::string() : std::string(" ") + name + "=\"" + text + "\"";
        };
        table += "<File" + attribute("Name", entry.name) + attribute("Size", entry.size) +
                 attribute("CompressedSize", compressedSize) +
                 attribute("CheckSum", entry.checkSum.empty() ? HexText(reg) : entry.checkSum) +
                 attribute("FileTime", entry.fileTime) + attribute("Algorithm", entry.algorithm) + "/>";
        data += entry.stream;
    }
    table += "</Files>";
    ArchiveHeader fields;
    fields.entryCount = static_cast<std::uint32_t>(entries.size());
    fields.tableSize = static_cast<std::int32_t>(table.size());
    const TByteArr header = EncodeHeader(fields);
    std::string bytes(header.begin(), header.end());
    // Both replacements keep the header's length. The default signature has 27 characters, so 25
    // zeros follow it; a longer one is cut at 52.
    bytes.replace(0, 52, std::string(52, '\0'));
    bytes.replace(0, std::min<std::size_t>(signature.size(), 52), signature.substr(0, 52));
    return bytes + table + data;
}

} // namespace kom::test
