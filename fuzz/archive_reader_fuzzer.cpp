// Reads one buffer as a whole archive, the way `kom verify` does: header,
// file table, then every entry's zlib stream. Whatever the bytes, reading
// may only fail with FormatError; it must never touch memory outside the
// buffer, and a layout it accepts must keep the rules that unpacking relies
// on (entries back to back inside the file, names that stay in the output
// folder, checksums that agree with a plain byte-by-byte register). Each
// entry that decodes is also compared with its own content and with a
// changed copy, as `kom update` compares a kept entry with its file.
#include "format/ArchiveHeader.h"
#include "format/ArchiveIndex.h"
#include "format/Checksum.h"
#include "format/EntryComparison.h"
#include "format/EntryDecoder.h"
#include "format/StrictReading.h"
#include "names/EntryName.h"
#include "platform/Error.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

// Decoding stops once one input has produced this many bytes, so that a few
// kilobytes that inflate to gigabytes keep a run fast.
constexpr std::uint64_t kDecodeLimit = 8u << 20;

struct LimitReached {};

// Reads every byte it is handed (so that AddressSanitizer checks where the
// decoder points it), sums the content and counts it against the limit.
class CheckingSink final : public kom::ByteSink {
public:
    explicit CheckingSink(std::uint64_t& total) : total_(total) {}
    void Write(const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t done = 0; done < size;) {
            const std::size_t piece = std::min(size - done, sizeof scratch_);
            std::memcpy(scratch_, bytes + done, piece);
            crc = kom::StreamCrc(crc, scratch_, piece);
            done += piece;
        }
        total_ += size;
        if (total_ > kDecodeLimit)
            throw LimitReached{};
    }
    std::uint32_t crc = 0;

private:
    std::uint64_t& total_;
    unsigned char scratch_[4096];
};

struct Reading {
    bool ok = false;
    kom::DecodedEntry decoded;
    std::uint32_t contentCrc = 0;
};

Reading Decode(const kom::ByteSource& source, const kom::EntrySpan& span, bool wantCrc, std::uint64_t& total)
{
    Reading reading;
    CheckingSink sink(total);
    try {
        reading.decoded = kom::DecodeEntry(source, span, sink, wantCrc);
        reading.ok = true;
        reading.contentCrc = sink.crc;
    } catch (const kom::FormatError&) {
    }
    return reading;
}

// Keeps what it is handed, counted against the limit.
class KeepingSink final : public kom::ByteSink {
public:
    explicit KeepingSink(std::uint64_t& total) : total_(total) {}
    void Write(const void* data, std::size_t size) override
    {
        total_ += size;
        if (total_ > kDecodeLimit)
            throw LimitReached{};
        bytes.append(static_cast<const char*>(data), size);
    }
    std::string bytes;

private:
    std::uint64_t& total_;
};

// The update's comparison: an entry matches exactly its own content, with
// the CRC that verify finds, and no changed copy of it.
void CheckComparison(const kom::ByteSource& source, const kom::EntrySpan& span, const Reading& verified,
                     std::uint64_t& total)
{
    KeepingSink content(total);
    kom::DecodeEntry(source, span, content);
    const kom::MemorySource same(content.bytes.data(), content.bytes.size());
    const kom::ContentComparison compared = kom::SameContent(source, span, same);
    Require(compared.sameCrc.has_value() && *compared.sameCrc == verified.decoded.streamCrc && !compared.damage,
            "an entry matches its own content");
    // An entry that decodes is never called damaged, whatever it is set against.
    const auto differs = [&](const kom::MemorySource& file) {
        const kom::ContentComparison other = kom::SameContent(source, span, file);
        return !other.sameCrc && !other.damage;
    };

    std::string changed = content.bytes + "x";
    const kom::MemorySource longer(changed.data(), changed.size());
    Require(differs(longer), "an entry does not match a longer file");
    if (!content.bytes.empty()) {
        changed = content.bytes;
        changed.back() = static_cast<char>(changed.back() ^ 1);
        const kom::MemorySource other(changed.data(), changed.size());
        Require(differs(other), "an entry does not match other bytes");
        const kom::MemorySource shorter(content.bytes.data(), content.bytes.size() - 1);
        Require(differs(shorter), "an entry does not match a shorter file");
    }
}

void RequireSame(const Reading& a, const Reading& b, const char* what)
{
    Require(a.ok == b.ok, what);
    if (a.ok)
        Require(a.decoded.decodedSize == b.decoded.decodedSize && a.contentCrc == b.contentCrc, what);
}

void CheckLayout(const kom::ArchiveIndex& index, std::size_t size)
{
    Require(index.archiveSize == size, "archiveSize is the buffer's size");
    Require(index.header.tableSize >= 0, "table size is not negative");
    Require(index.dataStart == kom::header::kSize + static_cast<std::uint64_t>(index.header.tableSize),
            "data starts after header and table");
    Require(index.dataStart <= size, "table lies inside the file");
    std::uint64_t position = index.dataStart;
    for (const kom::IndexedEntry& entry : index.entries) {
        Require(entry.compressedSize >= 0, "CompressedSize is not negative");
        Require(entry.offset == position, "entries lie back to back");
        position += static_cast<std::uint64_t>(entry.compressedSize);
        Require(position <= size, "entry lies inside the file");
        const std::string_view name = entry.name;
        Require(!name.empty() && name != "." && name != "..", "name is a plain file name");
        Require(name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos,
                "name holds no delimiter or NUL");
        Require(!kom::PlainNameProblem(name), "the plain-name rule takes every accepted name");
    }
    Require(index.dataEnd == position, "dataEnd follows the last entry");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kom::MemorySource source(data, size);
    kom::ArchiveIndex index;
    try {
        index = kom::ReadArchiveIndex(source);
    } catch (const kom::FormatError&) {
        return 0;
    }
    CheckLayout(index, size);
    // What verify warns of: found without failing, whatever the bytes.
    kom::HeaderWarnings(index.header);
    for (const kom::IndexedEntry& entry : index.entries)
        kom::RecordWarnings(entry.record);

    std::uint64_t total = 0;
    std::uint32_t chained = 0;   // as verify sums it: one CRC per stream, chained
    std::uint32_t plain = 0;     // the rule itself: byte by byte
    try {
        for (const kom::IndexedEntry& entry : index.entries) {
            const kom::EntrySpan span = entry.Span();
            // As verify reads: every byte, with the stream's CRC.
            const Reading verified = Decode(source, span, true, total);
            // As unpack reads: up to the stream's end.
            const Reading unpacked = Decode(source, span, false, total);
            RequireSame(verified, unpacked, "verify and unpack read alike");
            if (verified.ok) {
                Require(verified.decoded.streamBytes <= span.compressedSize, "the stream ends inside its entry");
                Require(verified.decoded.streamBytes == unpacked.decoded.streamBytes, "the stream ends in one place");
                // Bytes after the stream: a warning, and never a failure.
                kom::TrailingBytesWarning(source, span, verified.decoded.streamBytes);
            }
            // Without a size hint only zlib decodes; with the right hint a
            // faster decoder may, and a wrong hint must change nothing.
            kom::EntrySpan unhinted = span;
            unhinted.sizeHint = -1;
            const Reading reference = Decode(source, unhinted, false, total);
            RequireSame(verified, reference, "the size hint changes nothing");
            if (reference.ok) {
                const auto right = static_cast<std::int64_t>(reference.decoded.decodedSize);
                for (const std::int64_t hint : {right, right + 1, right - 1}) {
                    kom::EntrySpan hinted = span;
                    hinted.sizeHint = hint;
                    RequireSame(reference, Decode(source, hinted, false, total), "any size hint decodes alike");
                }
                CheckComparison(source, span, verified, total);
            }

            const auto length = static_cast<std::size_t>(entry.compressedSize);
            kom::ChecksumUpdate(data + entry.offset, length, plain);
            if (verified.ok) {
                chained = kom::ChecksumChain(chained, verified.decoded.streamCrc, length);
                Require(chained == plain, "chained checksum equals the byte-by-byte register");
            }
            chained = plain;
        }
    } catch (const LimitReached&) {
    }
    return 0;
}
