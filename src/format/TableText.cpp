/*
 * Packs texts into shared blocks as a length followed by the bytes, so that a handle needs just
 * one pointer. Store writes that layout and TableText's operator* reads it back.
 */
#include "format/TableText.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace kom {

namespace {

constexpr std::size_t kBlockSize = 64 << 10;
constexpr std::size_t kLargeText = 1 << 10; // larger texts get a block of their own
constexpr std::size_t kLengthSize = sizeof(std::uint32_t);

} // namespace

std::string_view TableText::operator*() const noexcept
{
    std::uint32_t length = 0;
    // Texts are packed without padding, so the length may lie at an unaligned address and has to
    // be copied out.
    std::memcpy(&length, stored_, kLengthSize);
    return {stored_ + kLengthSize, length};
}

std::ostream& operator<<(std::ostream& out, const TableText& text)
{
    if (!text)
        return out << "(absent)";
    return out << '"' << *text << '"';
}

TableText TableTexts::Store(std::string_view text)
{
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("table text too long");
    const std::size_t needed = kLengthSize + text.size();
    char* at = nullptr;
    if (text.size() > kLargeText) {
        large_.push_back(std::make_unique_for_overwrite<char[]>(needed));
        at = large_.back().get();
    } else {
        // A moved-from object has no blocks but keeps its old left_, hence the test for empty.
        // When a text does not fit, the old block's tail stays unused.
        if (blocks_.empty() || left_ < needed) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
            left_ = kBlockSize;
        }
        // After "ab" takes 6 bytes of a new block, left_ is 65530 and the next text starts at
        // offset 6.
        at = blocks_.back().get() + (kBlockSize - left_);
        left_ -= needed;
    }
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(at, &length, kLengthSize);
    // An empty view may hold a null pointer, which memcpy must not get. The handle is still not
    // null, so empty stays distinct from absent.
    if (!text.empty())
        std::memcpy(at + kLengthSize, text.data(), text.size());
    return TableText(at);
}

} // namespace kom
