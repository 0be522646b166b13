// The browser's filter field: which entry names a text keeps.
#pragma once

#include "format/ArchiveIndex.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kom::browse {

class NameFilter {
public:
    // Text without "*", "?" or "[" keeps the names that hold it, letters
    // compared in any case (PatternKey's upper-casing); text with them is a
    // pattern as `kom list -i` takes an operand (SelectNames). Empty text
    // keeps every name.
    explicit NameFilter(std::string_view text);

    bool IsPattern() const { return pattern_; }
    bool KeepsAll() const { return text_.empty(); }
    const std::string& Text() const { return text_; }

    // Whether every name this filter keeps, `before` keeps too: both hold
    // no pattern and this text holds before's, so only the rows before
    // keeps need to be read again.
    bool Narrows(const NameFilter& before) const;

    // Of the entries given (in their order), those whose names this filter
    // keeps, in the same order; index gives the names. On every core for
    // many entries.
    std::vector<std::uint32_t> Keep(const ArchiveIndex& index, const std::vector<std::uint32_t>& entries) const;

    // Whether a name holding no pattern holds the text (any letter case).
    bool Holds(std::string_view name) const;

private:
    std::string text_;
    bool pattern_ = false;
    std::u32string key_;      // the text upper-cased (PatternKey)
    bool asciiKey_ = true;    // every character of key_ is ASCII
    std::string asciiText_;   // key_ as bytes, when asciiKey_
};

} // namespace kom::browse
