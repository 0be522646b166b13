#include "format/ArchiveHeader.h"

namespace kom {

namespace {

void Append(TByteArr& out, const TByteArr& piece)
{
    out.insert(out.end(), piece.begin(), piece.end());
}

} // namespace

TByteArr EncodeHeader(const ArchiveHeader& fields)
{
    TByteArr out(header::kSignature.begin(), header::kSignature.end());
    TByteArr piece;
    ZeroFilledBytes(header::kSignatureSize - header::kSignature.size(), piece);
    Append(out, piece);
    Int32ToBytes(fields.entryCount, piece);
    Append(out, piece);
    Int32ToBytes(fields.flag, piece);
    Append(out, piece);
    ZeroFilledBytes(4, piece);
    Append(out, piece);
    Int32ToBytes(fields.tableTime, piece);
    Append(out, piece);
    Int32ToBytes(static_cast<std::uint32_t>(fields.tableSize), piece);
    Append(out, piece);
    return out;
}

ArchiveHeader DecodeHeader(const std::uint8_t* bytes)
{
    ArchiveHeader fields;
    fields.entryCount = LoadLe32(bytes + header::kEntryCountOffset);
    fields.flag = LoadLe32(bytes + header::kFlagOffset);
    fields.tableTime = LoadLe32(bytes + header::kTableTimeOffset);
    fields.tableSize = static_cast<std::int32_t>(LoadLe32(bytes + header::kTableSizeOffset));
    return fields;
}

} // namespace kom
