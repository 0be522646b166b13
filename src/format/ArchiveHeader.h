// The fixed 72-byte header at the start of every archive.
#pragma once

#include "format/Bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kom {

namespace header {
constexpr std::string_view kSignature = "KOG GC TEAM MASSFILE V.0.3.";
constexpr std::size_t kWordSize = 4;       // every number is a little-endian 32-bit word
constexpr std::size_t kSignatureOffset = 0;
constexpr std::size_t kSignatureSize = 52; // the text, then zero bytes
constexpr std::size_t kEntryCountOffset = 52;
constexpr std::size_t kFlagOffset = 56;
constexpr std::size_t kZeroWordOffset = 60;
constexpr std::size_t kTableTimeOffset = 64;
constexpr std::size_t kTableSizeOffset = 68;
constexpr std::size_t kSize = 72;          // the file table starts here
constexpr std::uint32_t kFlagValue = 1;
// The fields lie back to back, with no gap, and fill the header exactly.
static_assert(kSignature.size() <= kSignatureSize);
static_assert(kSignatureOffset == 0 && kEntryCountOffset == kSignatureOffset + kSignatureSize);
static_assert(kFlagOffset == kEntryCountOffset + kWordSize && kZeroWordOffset == kFlagOffset + kWordSize);
static_assert(kTableTimeOffset == kZeroWordOffset + kWordSize && kTableSizeOffset == kTableTimeOffset + kWordSize);
static_assert(kSize == kTableSizeOffset + kWordSize);
} // namespace header

// Every size and position is a signed 32-bit number: an archive, and so
// each member and each entry's decoded bytes, holds at most this many bytes.
constexpr std::uint64_t kLargestSize = 0x7FFFFFFF;

using SignatureBytes = std::array<std::uint8_t, header::kSignatureSize>;

// The signature this system writes: the text above, then zero bytes.
SignatureBytes OwnSignature();

struct ArchiveHeader {
    SignatureBytes signature = OwnSignature();   // as read; an edit writes it back
    std::uint32_t entryCount = 0;
    std::uint32_t flag = header::kFlagValue;
    std::uint32_t zeroWord = 0;
    std::uint32_t tableTime = 0;   // MS-DOS date-time
    std::int32_t tableSize = 0;    // signed, as readers take it
    bool knownSignature = true;    // read: the signature is OwnSignature()
};

// The 72 header bytes, each piece placed at its field's offset: the
// signature, flag and zero word as fields holds them.
TByteArr EncodeHeader(const ArchiveHeader& fields);
// Reads the words of a 72-byte header; the signature is compared, never refused.
ArchiveHeader DecodeHeader(const std::uint8_t* bytes);

} // namespace kom
