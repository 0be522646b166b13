// The one place where a member of a folder becomes its zlib stream, as
// packing and updating store it, and the order in which members are
// started so that one large member never ends up compressed alone.
#pragma once

#include "ops/ArchiveAssembly.h"
#include "ops/FolderMembers.h"
#include "ops/OperationOptions.h"
#include "ops/OrderedPipeline.h"
#include "ops/PieceWorkers.h"
#include "platform/File.h"
#include "platform/SpillFile.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace kom {

struct CompressedMember {
    std::vector<std::uint8_t> bytes;    // the stream, while it waits in memory
    std::vector<SpilledRun> parked;     // the stream, when it waits in the spill file
    std::uint64_t size = 0;             // of the stream
    std::uint32_t crc = 0;              // standard CRC-32 of the stream
    std::int32_t inputSize = 0;         // of the member as read

    // Adds where the whole stream lies to pieces: its parked runs where they
    // lie in spill, and what waits in memory appended to data, whose size
    // so far dataSize counts.
    void PlaceIn(SpillFile& spill, File& data, std::uint64_t& dataSize, std::vector<DataPiece>& pieces) const;
};

// Members larger than this start first, largest first, and park their
// stream in the spill file as it is made; the others start in item order
// after them and wait in memory. A member this small is one core's work
// for a millisecond or two, so the last ones started keep the other cores
// waiting for no longer than that at the end (a 4 MiB member started last
// would keep them waiting a tenth of a second).
constexpr std::uint64_t kShortMember = 64 << 10;

// The members longer than kShortMember (the size of item i is sizeOf(i))
// first, largest first, so that no long one ends up compressed alone at
// the end; the rest in item order, in memory while the window has room and
// parked after that, so that they never wait for a long member ahead of
// them.
OrderedSchedule CompressionSchedule(std::size_t count, const std::function<std::uint64_t(std::size_t)>& sizeOf,
                                    unsigned threads);

// Reads the member once and compresses it at zlib's default level: one
// deflate of the whole member, or, from pieces.layout().piecedFrom bytes
// on (as the file's size is when it is opened), in pieces on all of
// pieces' threads. The stream waits in memory (inMemory) or is parked in
// spill as it is made, a run at a time. A file that grows past 2 GiB while
// read fails with an Error naming it; cancelled (an earlier member failed)
// and options.stop end the work early, seen before every read of at most
// a piece. Reports the bytes read to options.progress.
CompressedMember CompressMember(const FolderMember& member, bool inMemory, SpillFile& spill,
                                const std::filesystem::path& archivePath, const OperationOptions& options,
                                const std::atomic<bool>& cancelled, PieceWorkers& pieces);

} // namespace kom
