// Reading an archive's layout: the header, the file table, and where each
// entry's bytes lie. Every number is checked against the archive's size
// before it is used. The table is read piece by piece and never held whole;
// what stays is one compact entry per element and the texts it shows.
#pragma once

#include "format/ArchiveHeader.h"
#include "format/EntryDecoder.h"
#include "format/FileTable.h"
#include "platform/Error.h"
#include "platform/Streams.h"
#include "platform/Translation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

struct IndexedEntry {
    std::string_view name;          // the record's Name, checked with WhyUnsafe
    std::uint64_t offset = 0;       // of the entry's zlib stream in the archive
    std::int32_t compressedSize = 0;
    std::int32_t sizeHint = -1;     // Size, where it is a non-negative integer
    TableRecord record;             // the table's texts, as found

    EntrySpan Span() const { return {offset, static_cast<std::uint64_t>(compressedSize), sizeHint}; }
};
// A table of tiny elements costs about this much per element, and no more.
static_assert(sizeof(IndexedEntry) <= 80);

struct ArchiveIndex {
    ArchiveHeader header;
    std::uint64_t archiveSize = 0;
    std::uint64_t dataStart = 0;  // 72 + table size
    std::uint64_t dataEnd = 0;    // just after the last entry's bytes (past archiveSize in a cut-off archive)
    std::vector<IndexedEntry> entries;
    TableTexts texts;             // every text the entries show
};

// What becomes of entries whose data runs past the end of the file, as in
// an archive whose download stopped early: the whole archive is refused, or
// they are kept in the index for the caller to report as damaged (their
// data is never read), so that the entries before them can still be used.
enum class EntriesPastEnd { Refused, Kept };

// The reason given for a file that cannot be read as an archive and does
// not begin with the archive's signature: it is most likely some other file.
inline constexpr const char* kNotAnArchive = N_("not a KOM archive");

// That failure, as its own type: callers decide by it, never by the text,
// which is in the user's language.
class NotAnArchive : public FormatError {
public:
    NotAnArchive() : FormatError(_(kNotAnArchive)) {}
};

// Whether the file begins with the signature's words, whatever version
// number follows them.
bool BeginsWithSignature(const ByteSource& file);

// Throws FormatError, with the entry's name where there is one; NotAnArchive
// for a file that does not begin with the signature and cannot be read.
ArchiveIndex ReadArchiveIndex(const ByteSource& archive, EntriesPastEnd pastEnd = EntriesPastEnd::Refused);

// What a cut-off archive lost: the file's size, the bytes its entries
// need, and how many entries have data that runs past the end of the file.
struct CutOff {
    std::uint64_t fileSize = 0;
    std::uint64_t needed = 0;
    std::size_t lost = 0;
};

// What the archive lost, or nullopt when every entry's data lies inside it.
std::optional<CutOff> CutOffOf(const ArchiveIndex& index);

// "data.kom is cut off at 40,000,000 of 66,281,514 bytes: 330 entries lost".
std::string CutOffText(std::string_view archive, const CutOff& cut);

// Why the entry's data cannot be read from the archive (it runs past the
// end of the file), or nullopt when it lies wholly inside the file.
std::optional<std::string> PastEndProblem(const ArchiveIndex& index, const IndexedEntry& entry);

} // namespace kom
