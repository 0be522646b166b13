// A large entry decoded in one call of the faster decoder straight from the
// archive's pages into its file's own, both mapped in memory: pages the
// system writes out and drops as it needs, so that however large the entry,
// kom's own memory does not grow. Smaller entries are decoded in one piece
// in kom's memory, or streamed (EntryDecoder.h). The one call cannot be
// stopped: a stop request is seen right after it (about a second per
// gigabyte decoded), where a streamed entry sees it within a piece.
#pragma once

#include "format/EntryDecoder.h"
#include "platform/File.h"

#include <cstdint>

namespace kom {

// From this size hint on.
inline constexpr std::int64_t kMappedFrom = std::int64_t{8} << 20;

// Decodes the entry into output, a file just made and still empty, where both
// can be mapped (not on Windows, nor where the file system cannot reserve the
// file's space) and its stream decodes whole to exactly its size hint, and
// returns true. Returns false with output empty as before otherwise (also a
// wrong hint or damaged data): the streaming decoder then decides, and its
// verdict and messages stand, so that both ways give the same bytes and the
// same errors.
bool DecodeIntoMappedFile(const File& archive, const EntrySpan& span, File& output);

} // namespace kom
