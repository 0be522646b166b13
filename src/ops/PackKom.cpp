#include "ops/PackKom.h"

#include "format/ArchiveHeader.h"
#include "format/Checksum.h"
#include "format/DosTime.h"
#include "format/EntryName.h"
#include "format/FileTable.h"
#include "format/ZStream.h"
#include "ops/MemberOrder.h"
#include "ops/OrderedPipeline.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/SpillFile.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kom {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLargestArchive = std::numeric_limits<std::int32_t>::max();
// Members up to this size may wait in memory for the writer; larger ones
// start first and park their stream in the spill file as it is made.
constexpr std::uint64_t kInMemoryMember = 4 << 20;
constexpr std::size_t kReadChunk = 1 << 20;
constexpr std::size_t kParkRun = 1 << 20;

struct Member {
    fs::path path;
    std::string name;   // UTF-8, as stored in the table
    std::uint64_t size = 0;
    std::uint32_t fileTime = 0;
};

struct Compressed {
    std::vector<std::uint8_t> bytes;    // the stream, while it waits in memory
    std::vector<SpilledRun> parked;     // the stream, when it waits in the spill file
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::int32_t inputSize = 0;
};

// Collects a member's stream in memory or, a run of kParkRun bytes at a
// time, in the spill file.
class CompressedSink final : public ByteSink {
public:
    CompressedSink(Compressed& out, SpillFile* spill) : out_(out), spill_(spill) {}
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

    Compressed& out_;
    SpillFile* spill_;
};

[[noreturn]] void TooLarge(const fs::path& path)
{
    throw Error(path, "file is 2 GiB or larger; an archive holds files below 2 GiB");
}

std::vector<Member> ListMembers(const fs::path& source)
{
    std::vector<Member> members;
    for (const FolderItem& item : ListFolder(source)) {
        if (item.kind == FolderItem::Kind::DanglingLink)
            throw Error(item.path, "cannot pack: the link points nowhere");
        if (item.kind != FolderItem::Kind::RegularFile)
            continue; // sub-folders, pipes, sockets and devices are not stored
        Member member;
        member.path = item.path;
        member.name = Utf8FromPath(item.path.filename());
        if (const std::optional<std::string> reason = WhyNotStorable(member.name))
            throw Error(item.path, "cannot pack: " + *reason);
        if (item.size > kLargestArchive)
            TooLarge(item.path);
        member.size = item.size;
        member.fileTime = DosDateTime(ToLocalTime(item.lastWrite));
        members.push_back(std::move(member));
    }
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return StoredBefore(a.name, b.name); });
    return members;
}

// Large members first, largest first, so that one of them never ends up
// compressed alone at the end; the rest in table order, in memory while
// the window has room and parked after that, so that they never wait for
// a large member ahead of them.
OrderedSchedule CompressionSchedule(const std::vector<Member>& members, unsigned threads)
{
    OrderedSchedule schedule;
    schedule.window = PipelineWindow(threads);
    schedule.parkWhenFull = true;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].size > kInMemoryMember)
            schedule.parkedFirst.push_back(i);
    std::stable_sort(schedule.parkedFirst.begin(), schedule.parkedFirst.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].size > members[b].size; });
    return schedule;
}

Compressed CompressMember(const Member& member, bool inMemory, SpillFile& spill, const fs::path& archivePath,
                          const OperationOptions& options, const std::atomic<bool>& cancelled)
{
    File input = File::OpenRead(member.path);
    const std::uint64_t expected = input.Size();
    Compressed out;
    out.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected / 2 + 64, kParkRun + (64 << 10))));
    CompressedSink sink(out, inMemory ? nullptr : &spill);
    Deflater deflater(Z_DEFAULT_COMPRESSION);

    // One read past the expected size shows a file that grew meanwhile.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(expected + 1, kReadChunk)));
    std::uint64_t total = 0;
    for (;;) {
        if (cancelled)
            throw Error(member.path, "cancelled"); // an earlier member failed: this error is never seen
        ThrowIfStopped(options, archivePath);
        const std::size_t n = input.Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        total += n;
        if (total > kLargestArchive)
            TooLarge(member.path);
        deflater.Write(buffer.data(), n, sink);
        if (options.progress)
            options.progress->Worked(n);
        if (buffer.size() < kReadChunk && total >= buffer.size())
            buffer.resize(kReadChunk);
    }
    deflater.Finish(sink);
    sink.Finish();
    out.inputSize = static_cast<std::int32_t>(total);
    return out;
}

} // namespace

fs::path ArchivePathFor(const fs::path& folder, const fs::path& name)
{
    return folder / PathFromUtf8(Utf8FromPath(name) + ".Kom");
}

fs::path PackKom(const fs::path& folder, const fs::path& name, const OperationOptions& options)
{
    const fs::path source = folder / name;
    const fs::path archivePath = ArchivePathFor(folder, name);
    const std::string stem = Utf8FromPath(name) + ".Kom";
    const std::vector<Member> members = ListMembers(source);

    // The temporary files report their failures as the archive's.
    TempFile data = TempFile::Create(folder, stem, archivePath);

    std::uint64_t totalBytes = 0;
    for (const Member& member : members)
        totalBytes += member.size;
    if (options.progress)
        options.progress->Started(members.size(), totalBytes);

    std::vector<TableEntry> entries;
    entries.reserve(members.size());
    std::uint64_t dataSize = 0;
    std::uint64_t bytesIn = 0;
    std::uint32_t reg = 0;
    const unsigned threads = ThreadCount(options);
    SpillFile spill(folder, "kom-pack", archivePath);
    RunOrdered<Compressed>(
        members.size(), threads, CompressionSchedule(members, threads),
        [&](const OrderedJob& job) {
            return CompressMember(members[job.index], job.inMemory, spill, archivePath, options, job.cancelled);
        },
        [&](std::size_t i, Compressed& stream) {
            ThrowIfStopped(options, archivePath);
            if (header::kSize + dataSize + stream.size > kLargestArchive)
                throw Error(archivePath, "the archive would pass 2 GiB - 1 bytes, the most it can hold");
            for (const SpilledRun& run : stream.parked)
                spill.CopyOut(run, data.file());
            data.file().Write(stream.bytes.data(), stream.bytes.size());
            dataSize += stream.size;
            reg = ChecksumChain(reg, stream.crc, stream.size);
            entries.push_back({members[i].name, stream.inputSize, static_cast<std::int32_t>(stream.size), reg,
                               members[i].fileTime});
            bytesIn += static_cast<std::uint64_t>(stream.inputSize);
            if (options.progress)
                options.progress->Advanced(i + 1, bytesIn);
        });

    const std::string table = WriteFileTable(entries);
    if (header::kSize + table.size() + dataSize > kLargestArchive)
        throw Error(archivePath, "the archive would pass 2 GiB - 1 bytes, the most it can hold");

    ArchiveHeader fields;
    fields.entryCount = static_cast<std::uint32_t>(entries.size());
    fields.tableTime = DosDateTime(LocalNow());
    fields.tableSize = static_cast<std::int32_t>(table.size());
    const TByteArr headerBytes = EncodeHeader(fields);

    TempFile archive = TempFile::Create(folder, stem, archivePath);
    archive.file().Write(headerBytes.data(), headerBytes.size());
    archive.file().Write(table.data(), table.size());
    archive.file().AppendFrom(data.file(), 0, dataSize);
    archive.file().Sync();
    archive.CommitAs(archivePath);
    return archivePath;
}

} // namespace kom
