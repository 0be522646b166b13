// The text and hex views of an entry's bytes.
#pragma once

#include "preview/Preview.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kom {

struct ReadText {
    TextEncoding encoding = TextEncoding::Utf8;
    // The visible lines, '\n' between them.
    std::string text;
    // kTextLineCap lines were shown and more followed.
    bool linesLeftOut = false;
    bool stopped = false;
};

// The bytes as text, by the rule MakePreview states; nothing when they are
// not text. cutEnd: the bytes stop where the entry's first part was cut, so
// a character cut short at the very end is left out.
std::optional<ReadText> ReadAsText(std::span<const std::uint8_t> bytes, bool cutEnd,
                                   const std::atomic<bool>* stop);

// Offset, 16 bytes in hex and the same bytes as ASCII, a line each.
std::string HexLines(std::span<const std::uint8_t> bytes);

} // namespace kom
