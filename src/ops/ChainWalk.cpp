/*
 * Works out where an archive's CheckSum chain stands in front of a given entry, reading and
 * decoding as little as it can. Before goes back to the nearest entry where the chain's state is
 * certain, then forward to the entry asked for, taking stream CRCs from Crc and asking Decodes
 * only about links that do not follow. CRCs and chain states are cached per entry, so later calls
 * reuse them.
 */
#include "ops/ChainWalk.h"

#include "format/EntryDecoder.h"
#include "format/NumberText.h"
#include "ops/StopPolling.h"
#include "platform/Error.h"
#include "platform/Translation.h"

#include <algorithm>

namespace kom {

namespace fs = std::filesystem;

namespace {

// The number entry i's CheckSum states, if it is one.
std::optional<std::uint32_t> Stated(const std::vector<IndexedEntry>& entries, std::size_t i)
{
    return ParseHex(entries[i].record.checkSum);
}

} // namespace

ChainWalk::ChainWalk(const ByteSource& file, const ArchiveIndex& index, const fs::path& archivePath,
                     const OperationOptions& options, KnownIntact known)
    : file_(file), index_(index), archivePath_(archivePath), options_(options), known_(std::move(known))
{
}

// Reads entry i's stored bytes at the first request only; i must be below the number of entries.
std::uint32_t ChainWalk::Crc(std::size_t i)
{
    Size();
    if (!crcs_[i])
        crcs_[i] = Read(i);
    return *crcs_[i];
}

// j may equal the number of entries, which gives the state behind the last one; for j of 0 both
// loops are skipped and the default ChainPoint is returned.
ChainPoint ChainWalk::Before(std::size_t j)
{
    Size();
    const std::vector<IndexedEntry>& entries = index_.entries;
    std::size_t start = j;
    ChainPoint point;
    while (start > 0) {
        const std::size_t i = start - 1;
        if (after_[i]) {
            point = *after_[i];
            break;
        }
        // An entry whose CheckSum follows from the one stated before it:
        // the chain then stands at its value.
        const std::optional<std::uint32_t> stated = Stated(entries, i);
        const std::optional<std::uint32_t> from = i == 0 ? std::optional<std::uint32_t>(0) : Stated(entries, i - 1);
        const auto length = static_cast<std::uint64_t>(entries[i].compressedSize);
        // The bytes are read only when both texts are numbers, as the test stops at the first
        // missing one.
        if (stated && from && ChecksumChain(*from, Crc(i), length) == *stated) {
            point = {stated, *stated};
            after_[i] = point;
            break;
        }
        --start;
    }
    // If j is 5 and entry 3 is the nearest whose link follows, start is 4 and only entry 4 is
    // walked here. With no such entry, the walk begins at entry 0 from the default point.
    for (std::size_t i = start; i < j; ++i) {
        // Whether the data decodes matters only where the link does not
        // follow: only such entries are decoded.
        const std::optional<std::uint32_t> stated = Stated(entries, i);
        const auto length = static_cast<std::uint64_t>(entries[i].compressedSize);
        // Tried first as if the data decoded; the costly answer from Decodes is fetched only when
        // the link fails even so.
        const ChainLink link = FollowLink(point, stated, Crc(i), length, true);
        point = link.follows ? link.after : FollowLink(point, stated, Crc(i), length, Decodes(i)).after;
        after_[i] = point;
    }
    return point;
}

void ChainWalk::Size()
{
    if (crcs_.empty()) {
        crcs_.resize(index_.entries.size());
        after_.resize(index_.entries.size());
    }
}

// Whether entry i's data decodes (to any size: a wrong Size is a fault of
// its text, not of its bytes).
bool ChainWalk::Decodes(std::size_t i) const
{
    // An empty answer from known_ means the caller cannot tell, so the entry is decoded after all.
    if (known_)
        if (const std::optional<bool> intact = known_(i))
            return *intact;
    const IndexedEntry& entry = index_.entries[i];
    const StopPollingSource polling(file_, options_, archivePath_);
    NullSink discard;
    try {
        DecodeEntry(polling, entry.Span(), discard);
        return true;
    } catch (const FormatError&) {
        return false;
    }
}

std::uint32_t ChainWalk::Read(std::size_t i) const
{
    const IndexedEntry& entry = index_.entries[i];
    const auto length = static_cast<std::uint64_t>(entry.compressedSize);
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kPiece)));
    std::uint32_t crc = 0;
    // An entry of 2.5 MiB is read as 1, 1 and 0.5 MiB, with a stop noticed between pieces; an
    // empty entry skips the loop and gives 0.
    for (std::uint64_t done = 0; done < length;) {
        ThrowIfStopped(options_, archivePath_);
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kPiece));
        if (file_.ReadAt(entry.offset + done, buffer.data(), piece) != piece)
            throw Error(archivePath_, std::string(entry.name), _("cannot read: the archive ended early"));
        crc = StreamCrc(crc, buffer.data(), piece);
        done += piece;
    }
    return crc;
}

} // namespace kom
