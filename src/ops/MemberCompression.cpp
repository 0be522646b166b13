#include "ops/MemberCompression.h"

#include "format/Checksum.h"
#include "format/ZStream.h"
#include "platform/Error.h"
#include "platform/Translation.h"

#include <zlib.h>

#include <algorithm>

namespace kom {

namespace fs = std::filesystem;

namespace {

// What a thread holds for the member it compresses: its read buffer, and
// the stream made so far before it goes to the spill file. Both are a
// quarter of a megabyte, so that many threads hold little; zlib's own
// state adds about as much.
constexpr std::size_t kReadChunk = 256 << 10;
constexpr std::size_t kParkRun = 256 << 10;

// Collects a member's stream in memory or, a run of kParkRun bytes at a
// time, in the spill file.
class CompressedSink final : public ByteSink {
public:
    CompressedSink(CompressedMember& out, SpillFile* spill) : out_(out), spill_(spill) {}
    void Write(const void* data, std::size_t size) override
    {
        out_.bytes.insert(out_.bytes.end(), static_cast<const std::uint8_t*>(data),
                          static_cast<const std::uint8_t*>(data) + size);
        out_.crc = StreamCrc(out_.crc, data, size);
        out_.size += size;
        if (spill_ && out_.bytes.size() >= kParkRun)
            Park();
    }
    void Finish()
    {
        if (!spill_)
            return;
        if (!out_.bytes.empty())
            Park();
        std::vector<std::uint8_t>().swap(out_.bytes); // a parked result holds no buffer
    }

private:
    void Park()
    {
        out_.parked.push_back(spill_->Park(out_.bytes.data(), out_.bytes.size()));
        out_.bytes.clear();
    }

    CompressedMember& out_;
    SpillFile* spill_;
};

} // namespace

void CompressedMember::PlaceIn(SpillFile& spill, File& data, std::uint64_t& dataSize,
                               std::vector<DataPiece>& pieces) const
{
    for (const SpilledRun& run : parked)
        pieces.push_back({&spill.file(), run.offset, run.size});
    if (bytes.empty())
        return;
    data.Write(bytes.data(), bytes.size());
    pieces.push_back({&data, dataSize, bytes.size()});
    dataSize += bytes.size();
}

OrderedSchedule CompressionSchedule(std::size_t count, const std::function<std::uint64_t(std::size_t)>& sizeOf,
                                    unsigned threads)
{
    OrderedSchedule schedule;
    schedule.window = PipelineWindow(threads);
    schedule.parkWhenFull = true;
    for (std::size_t i = 0; i < count; ++i)
        if (sizeOf(i) > kShortMember)
            schedule.parkedFirst.push_back(i);
    std::stable_sort(schedule.parkedFirst.begin(), schedule.parkedFirst.end(),
                     [&](std::size_t a, std::size_t b) { return sizeOf(a) > sizeOf(b); });
    return schedule;
}

CompressedMember CompressMember(const FolderMember& member, bool inMemory, SpillFile& spill,
                                const fs::path& archivePath, const OperationOptions& options,
                                const std::atomic<bool>& cancelled, PieceWorkers& pieces)
{
    File input = OpenMember(member);
    const FileStamp before = input.Stamp();
    const std::uint64_t expected = before.size;
    CompressedMember out;
    out.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected / 2 + 64, kParkRun + (64 << 10))));
    CompressedSink sink(out, inMemory ? nullptr : &spill);

    // Every read first looks for a stop request, so a large member sees
    // one within a piece. Reading past 2 GiB fails: a file that grew.
    std::uint64_t total = 0;
    auto read = [&](void* data, std::size_t size) -> std::size_t {
        if (cancelled)
            throw Error(member.path, "cancelled"); // an earlier member failed: this error is never seen
        ThrowIfStopped(options, archivePath);
        const std::size_t n = input.Read(data, size);
        total += n;
        if (total > kLargestArchive)
            ThrowMemberTooLarge(member.path);
        if (n > 0 && options.progress)
            options.progress->Worked(n);
        return n;
    };

    if (IsPieced(expected, pieces.layout())) {
        pieces.Deflate(read, sink);
    } else {
        Deflater deflater(Z_DEFAULT_COMPRESSION);
        // One read past the expected size shows a file that grew meanwhile.
        std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(expected + 1, kReadChunk)));
        for (;;) {
            const std::size_t n = read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            deflater.Write(buffer.data(), n, sink);
            if (buffer.size() < kReadChunk && total >= buffer.size())
                buffer.resize(kReadChunk);
        }
        deflater.Finish(sink);
    }
    // Cut short, grown or written while it was read: what was read is
    // neither the file as it was nor as it is, and is never stored.
    if (total != expected || input.Stamp() != before)
        throw Error(member.path, _("file changed as we read it"));
    sink.Finish();
    out.inputSize = static_cast<std::int32_t>(total);
    return out;
}

} // namespace kom
