// What a strict reader of archives would refuse although the unpacker
// reads past it: each finding is a warning, never a reason to stop.
#pragma once

#include "format/ArchiveHeader.h"
#include "format/EntryDecoder.h"
#include "format/FileTable.h"
#include "platform/Streams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

// Digits 0-9 and a-f only, at most 8 significant: the form the packer writes.
bool IsLowercaseHex(std::string_view text);

// A signature other than the format's.
std::vector<std::string> HeaderWarnings(const ArchiveHeader& header);

// An Algorithm other than 0; a FileTime that is not lowercase hexadecimal;
// a CheckSum that is hexadecimal but not lowercase (one that is no number
// at all cannot match and is damage, not a warning).
std::vector<std::string> RecordWarnings(const TableRecord& record);

// Bytes of the entry after the end of its zlib stream, which ends
// streamBytes into the span: a second zlib stream there, or other bytes.
std::optional<std::string> TrailingBytesWarning(const ByteSource& archive, const EntrySpan& span,
                                                std::uint64_t streamBytes);

} // namespace kom
