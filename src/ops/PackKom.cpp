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
// Members up to this size are read and compressed in memory; larger ones
// stream through zlib and park their stream in a temporary file.
constexpr std::uint64_t kInMemoryMember = 4 << 20;
constexpr std::size_t kReadChunk = 1 << 20;

struct Member {
    fs::path path;
    std::string name;   // UTF-8, as stored in the table
    std::uint64_t size = 0;
    std::uint32_t fileTime = 0;
};

struct Compressed {
    std::vector<std::uint8_t> bytes;    // the stream, for members kept in memory
    std::unique_ptr<TempFile> spill;    // the stream, for large members
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::int32_t inputSize = 0;
};

class CompressedSink final : public ByteSink {
public:
    explicit CompressedSink(Compressed& out) : out_(out) {}
    void Write(const void* data, std::size_t size) override
    {
        if (out_.spill)
            out_.spill->file().Write(data, size);
        else
            out_.bytes.insert(out_.bytes.end(), static_cast<const std::uint8_t*>(data),
                              static_cast<const std::uint8_t*>(data) + size);
        out_.crc = StreamCrc(out_.crc, data, size);
        out_.size += size;
    }

private:
    Compressed& out_;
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

Compressed CompressMember(const Member& member, const fs::path& tempFolder, const fs::path& archivePath,
                          const OperationOptions& options, const std::atomic<bool>& cancelled)
{
    File input = File::OpenRead(member.path);
    const std::uint64_t expected = input.Size();
    Compressed out;
    if (expected > kInMemoryMember)
        out.spill = std::make_unique<TempFile>(TempFile::Create(tempFolder, "kom-pack", archivePath));
    else
        out.bytes.reserve(static_cast<std::size_t>(expected / 2 + 64));
    CompressedSink sink(out);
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
        if (buffer.size() < kReadChunk && total >= buffer.size())
            buffer.resize(kReadChunk);
    }
    deflater.Finish(sink);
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
    RunOrdered<Compressed>(
        // Results waiting for their turn are at most kInMemoryMember-sized
        // streams (larger ones wait in their temporary files): 12 of them on
        // two cores stay well inside the memory bound.
        members.size(), threads, 4 * threads + 4,
        [&](std::size_t i, const std::atomic<bool>& cancelled) {
            return CompressMember(members[i], folder, archivePath, options, cancelled);
        },
        [&](std::size_t i, Compressed& stream) {
            ThrowIfStopped(options, archivePath);
            if (header::kSize + dataSize + stream.size > kLargestArchive)
                throw Error(archivePath, "the archive would pass 2 GiB - 1 bytes, the most it can hold");
            if (stream.spill)
                data.file().AppendFrom(stream.spill->file(), 0, stream.size);
            else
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
