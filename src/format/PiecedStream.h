// A large member's zlib stream, made of pieces that are deflated apart and
// joined: one 2-byte zlib header, each piece's raw deflate data (primed with
// the 32 KiB before it and ended by a sync flush, the last one by the final
// block), and the Adler-32 of the whole input combined from the pieces'.
// Any inflate decodes it as one stream. The pieces depend only on the input,
// never on how many threads deflate them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kom {

struct PieceLayout {
    std::uint64_t piecedFrom;   // members of this size or more are deflated in pieces
    std::size_t pieceSize;      // of every piece but the last
};

// Members of 8 MiB or more go in pieces of 1 MiB; smaller ones stay one
// stream, deflated in one go.
inline constexpr PieceLayout kMemberPieces{std::uint64_t{8} << 20, std::size_t{1} << 20};

// How much of the input before a piece primes its deflate: deflate's window.
inline constexpr std::size_t kPieceDictionary = std::size_t{32} << 10;

inline bool IsPieced(std::uint64_t size, const PieceLayout& layout)
{
    return size >= layout.piecedFrom;
}

} // namespace kom
