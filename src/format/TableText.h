// The attribute texts of a file table, kept once in blocks that never move,
// and handed out as pointer-sized handles: a table of millions of entries
// costs little more than its texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kom {

// One attribute's text, or its absence (like std::optional<std::string_view>).
// Valid as long as the TableTexts that made it.
class TableText {
public:
    constexpr TableText() noexcept = default; // absent

    bool has_value() const noexcept { return stored_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    // The text; only when has_value().
    std::string_view operator*() const noexcept;
    std::string_view value_or(std::string_view absent) const noexcept { return stored_ ? **this : absent; }

    friend bool operator==(const TableText& a, std::string_view b) noexcept { return a && *a == b; }
    friend bool operator==(const TableText& a, std::nullopt_t) noexcept { return !a; }
    friend std::ostream& operator<<(std::ostream& out, const TableText& text);

private:
    friend class TableTexts;
    explicit TableText(const char* stored) noexcept : stored_(stored) {}
    const char* stored_ = nullptr; // a 4-byte length, then the text
};

// Owns the texts. Moving it keeps every handle valid.
class TableTexts {
public:
    TableTexts() = default;
    TableTexts(TableTexts&&) noexcept = default;
    TableTexts& operator=(TableTexts&&) noexcept = default;

    TableText Store(std::string_view text);

private:
    std::vector<std::unique_ptr<char[]>> blocks_; // small texts, packed
    std::vector<std::unique_ptr<char[]>> large_;  // one each
    std::size_t left_ = 0;                        // free bytes at the end of the last block
};

} // namespace kom
