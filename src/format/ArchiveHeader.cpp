/*
 * Converts between ArchiveHeader and its 72-byte image. EncodeHeader and DecodeHeader use the same
 * offsets, so a header read and written back keeps its signature, flag and zero word even when
 * they are unusual.
 */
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

SignatureBytes OwnSignature()
{
    // Value-initialised to zero, so the bytes after the copied text are the padding.
    SignatureBytes bytes{};
    std::copy(header::kSignature.begin(), header::kSignature.end(), bytes.begin());
    return bytes;
}

TByteArr EncodeHeader(const ArchiveHeader& fields)
{
    using namespace header;
    TByteArr out(kSize);
    // One buffer serves every field: it starts with the 52 signature bytes, and each Int32ToBytes
    // call replaces its contents with four.
    TByteArr piece(fields.signature.begin(), fields.signature.end());
    Place(out, kSignatureOffset, piece);
    Int32ToBytes(fields.entryCount, piece);
    Place(out, kEntryCountOffset, piece);
    Int32ToBytes(fields.flag, piece);
    Place(out, kFlagOffset, piece);
    Int32ToBytes(fields.zeroWord, piece);
    Place(out, kZeroWordOffset, piece);
    Int32ToBytes(fields.tableTime, piece);
    Place(out, kTableTimeOffset, piece);
    // The cast keeps the bit pattern, and DecodeHeader casts back, so a negative size survives the
    // round trip.
    Int32ToBytes(static_cast<std::uint32_t>(fields.tableSize), piece);
    Place(out, kTableSizeOffset, piece);
    return out;
}

// The caller must supply at least kSize readable bytes; no length is checked here.
ArchiveHeader DecodeHeader(const std::uint8_t* bytes)
{
    ArchiveHeader fields;
    std::copy(bytes + header::kSignatureOffset, bytes + header::kSignatureOffset + header::kSignatureSize,
              fields.signature.begin());
    fields.entryCount = LoadLe32(bytes + header::kEntryCountOffset);
    fields.flag = LoadLe32(bytes + header::kFlagOffset);
    fields.zeroWord = LoadLe32(bytes + header::kZeroWordOffset);
    fields.tableTime = LoadLe32(bytes + header::kTableTimeOffset);
    fields.tableSize = static_cast<std::int32_t>(LoadLe32(bytes + header::kTableSizeOffset));
    // Compares all 52 bytes, so nonzero padding also makes the signature unknown.
    fields.knownSignature = fields.signature == OwnSignature();
    return fields;
}

} // namespace kom
