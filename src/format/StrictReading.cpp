/*
 * Collects warnings on an archive's header, its table records and the bytes left over after an
 * entry's zlib stream. Findings are returned as translated texts, not thrown. The check of
 * leftover bytes needs the stream's length, so the entry must have been decoded first.
 */
#include "format/StrictReading.h"

#include "format/NumberText.h"
#include "platform/Error.h"
#include "platform/Translation.h"

namespace kom {

namespace {

// Tests for method 8, a window of at most 32 KiB and a byte pair divisible by 31: 0x78 0x9C gives
// 30876, which is 31 * 996. Other data can pass by chance, so a match is only a hint.
bool LooksLikeZlibHeader(const unsigned char bytes[2])
{
    const unsigned method = bytes[0] & 0x0F;
    const unsigned windowBits = bytes[0] >> 4;
    return method == 8 && windowBits <= 7 && (bytes[0] * 256u + bytes[1]) % 31 == 0;
}

} // namespace

bool IsLowercaseHex(std::string_view text)
{
    // ParseHex takes either letter case, so it settles digits and range, and the loop below then
    // refuses capitals: "00ff" passes, "00FF" does not.
    if (text.empty() || !ParseHex(text))
        return false;
    for (const char c : text)
        if (c >= 'A' && c <= 'F')
            return false;
    return true;
}

std::vector<std::string> HeaderWarnings(const ArchiveHeader& header)
{
    std::vector<std::string> warnings;
    if (!header.knownSignature)
        // TRANSLATORS: {0} is the archive's signature, which stays as it is.
        warnings.push_back(
            Fill(_("the header's signature is not \"{0}\" followed by zero bytes"), {header::kSignature}));
    return warnings;
}

// The three attributes are judged independently, so one record can give up to three warnings.
// Algorithm is compared as text, so "00" is reported too.
std::vector<std::string> RecordWarnings(const TableRecord& record)
{
    std::vector<std::string> warnings;
    if (!record.algorithm)
        // TRANSLATORS: Algorithm, FileTime and CheckSum are names of the table's
        // attributes and stay as they are.
        warnings.push_back(_("entry has no Algorithm attribute"));
    else if (*record.algorithm != "0")
        warnings.push_back(Fill(_("Algorithm is \"{0}\", not 0"), {*record.algorithm}));
    if (!record.fileTime)
        warnings.push_back(_("entry has no FileTime attribute"));
    else if (!IsLowercaseHex(*record.fileTime))
        warnings.push_back(Fill(_("FileTime \"{0}\" is not lowercase hexadecimal"), {*record.fileTime}));
    if (record.checkSum && ParseHex(*record.checkSum) && !IsLowercaseHex(*record.checkSum))
        warnings.push_back(Fill(_("CheckSum \"{0}\" is not lowercase hexadecimal"), {*record.checkSum}));
    return warnings;
}

std::optional<std::string> TrailingBytesWarning(const ByteSource& archive, const EntrySpan& span,
                                                std::uint64_t streamBytes)
{
    // Returning here also keeps the unsigned subtraction below from wrapping.
    if (streamBytes >= span.compressedSize)
        return std::nullopt;
    const std::uint64_t extra = span.compressedSize - streamBytes;
    // With offset 100, compressedSize 50 and streamBytes 42, the rest is 8 bytes at 142. The hint
    // -1 states no decoded size, as the table knows nothing of these bytes.
    const EntrySpan rest{span.offset + streamBytes, extra, -1};
    unsigned char head[2] = {};
    if (extra >= 2 && archive.ReadAt(rest.offset, head, 2) == 2 && LooksLikeZlibHeader(head)) {
        // Only decoding to the end proves a second stream; the output is thrown away. A
        // FormatError falls through to the plain byte count, while other exceptions reach the
        // caller.
        try {
            NullSink discard;
            DecodeEntry(archive, rest, discard);
            return _("a second zlib stream follows the entry's stream, within its CompressedSize");
        } catch (const FormatError&) {
            // Not a whole stream: plain extra bytes.
        }
    }
    return Fill(Plural("{0} byte follows the end of the entry's zlib stream, within its CompressedSize",
                       "{0} bytes follow the end of the entry's zlib stream, within its CompressedSize", extra),
                {std::to_string(extra)});
}

} // namespace kom
