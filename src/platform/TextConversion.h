// Text in encodings other than UTF-8, converted by the system: iconv on
// POSIX systems, MultiByteToWideChar on Windows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace kom {

// The UTF-8 text of GB18030 bytes, or nothing when the bytes are not
// valid GB18030 (on a Windows without code page 54936, as Wine: GBK, its
// two-byte part). When allowCutEnd is set, a multi-byte sequence that the
// end of bytes cuts short is left out rather than refused.
std::optional<std::string> Gb18030ToUtf8(std::span<const unsigned char> bytes, bool allowCutEnd);

} // namespace kom
