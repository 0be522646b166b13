#include "format/ArchiveHeader.h"

#include <algorithm>
#include <stdexcept>

namespace kom {

namespace {

// Copies a piece into the header at offset; pieces never overlap its end.
void Place(TByteArr& out, std::size_t offset, const TByteArr& piece)
{
    if (offset + piece.size() > out.size())
        throw std::logic_error("a header piece runs past the header");
    std::copy(piece.begin(), piece.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace

TByteArr EncodeHeader(const ArchiveHeader& fields)
{
    using namespace header;
    TByteArr out(kSize);
    TByteArr piece(kSignature.begin(), kSignature.end());
    Place(out, kSignatureOffset, piece);
    ZeroFilledBytes(kSignatureSize - kSignature.size(), piece);
    Place(out, kSignatureOffset + kSignature.size(), piece);
    Int32ToBytes(fields.entryCount, piece);
    Place(out, kEntryCountOffset, piece);
    Int32ToBytes(fields.flag, piece);
    Place(out, kFlagOffset, piece);
    ZeroFilledBytes(kWordSize, piece);
    Place(out, kZeroWordOffset, piece);
    Int32ToBytes(fields.tableTime, piece);
    Place(out, kTableTimeOffset, piece);
    Int32ToBytes(static_cast<std::uint32_t>(fields.tableSize), piece);
    Place(out, kTableSizeOffset, piece);
    return out;
}

ArchiveHeader DecodeHeader(const std::uint8_t* bytes)
{
    ArchiveHeader fields;
    fields.entryCount = LoadLe32(bytes + header::kEntryCountOffset);
    fields.flag = LoadLe32(bytes + header::kFlagOffset);
    fields.tableTime = LoadLe32(bytes + header::kTableTimeOffset);
    fields.tableSize = static_cast<std::int32_t>(LoadLe32(bytes + header::kTableSizeOffset));
    fields.knownSignature = std::equal(header::kSignature.begin(), header::kSignature.end(),
                                       bytes + header::kSignatureOffset) &&
                            std::all_of(bytes + header::kSignatureOffset + header::kSignature.size(),
                                        bytes + header::kSignatureOffset + header::kSignatureSize,
                                        [](std::uint8_t b) { return b == 0; });
    return fields;
}

} // namespace kom
