// The CheckSum chain of an archive, walked as verify walks it (FollowLink),
// for the entries whose place in it cannot be told from their texts alone:
// an edit carrying entries over, a check of a few entries of a table.
#pragma once

#include "format/ArchiveIndex.h"
#include "format/Checksum.h"
#include "ops/OperationOptions.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace kom {

class ChainWalk {
public:
    // Whether entry i's data decodes, where the caller knows it already
    // (nullopt: the walk decodes it itself).
    using KnownIntact = std::function<std::optional<bool>(std::size_t i)>;

    // file holds index's entries; archivePath names it in messages. Reads
    // look for options.stop.
    ChainWalk(const ByteSource& file, const ArchiveIndex& index, const std::filesystem::path& archivePath,
              const OperationOptions& options, KnownIntact known = nullptr);

    // The standard CRC-32 of entry i's stored bytes, read once.
    std::uint32_t Crc(std::size_t i);

    // Where the chain stands before entry j, as verify finds it walking
    // from the first entry. Goes back only to a place where the chain is
    // known without what lies before it (an entry whose CheckSum follows
    // from the one stated before it, or the start); each entry's bytes are
    // read at most once, and decoded only where, walking on from there,
    // its link does not follow.
    ChainPoint Before(std::size_t j);

private:
    void Size();
    bool Decodes(std::size_t i) const;
    std::uint32_t Read(std::size_t i) const;

    const ByteSource& file_;
    const ArchiveIndex& index_;
    const std::filesystem::path& archivePath_;
    const OperationOptions& options_;
    KnownIntact known_;
    std::vector<std::optional<std::uint32_t>> crcs_;
    std::vector<std::optional<ChainPoint>> after_;
};

} // namespace kom
