// Checking an archive without writing anything.
#pragma once

#include "format/ArchiveIndex.h"
#include "ops/ChainWalk.h"
#include "ops/OperationOptions.h"
#include "ops/Problem.h"

#include <filesystem>
#include <functional>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

namespace kom {

// A report lists at most this many problems, and as many warnings, unless
// its caller asks for all (kom verify -v); one more line then says how
// many were left out, so that a table of a million
// damaged (or oddly written) entries does not make a report larger than the
// archive, nor its memory pass the bound of reading the table.
constexpr std::size_t kMostProblemsListed = 1000;

struct VerifyReport {
    std::size_t entries = 0;
    std::uint64_t decodedBytes = 0;
    std::vector<Problem> problems;   // damage: errors, in table order
    std::vector<Problem> warnings;   // what a strict reader would refuse (StrictReading.h)
    std::optional<CutOff> cutOff;    // a cut-off archive: what it lost (those entries' problems marked lost)
    std::size_t damagedEntries = 0;  // entries named in a problem, but for those lost; listed or not
};

// Reads the archive as the unpacker does and checks that every entry decodes
// completely to its Size, that each CheckSum follows from the CheckSum
// stored for the entry before it (0 before the first) or from the register
// the bytes give, carried on from each entry whose data decodes
// (FollowLink), that the header
// counts the entries, and that the data ends with the file. An entry is
// named in at most one problem: the first of data that does not decode, a
// CheckSum that does not match, a Size that does not match. Where the entry
// before stores no hexadecimal CheckSum (a problem of its own), the chain
// goes on from the register computed for it, so that later entries are not
// blamed. An entry whose data runs past the end of the file (a cut-off
// archive) is one problem each; the entries before it are checked as
// usual. A layout that cannot be read at all is one problem. Throws Error
// only when the archive cannot be opened. Lists at most mostListed
// problems and as many warnings, then counts the rest.
VerifyReport VerifyKom(const std::filesystem::path& archive, const OperationOptions& options = {},
                       std::size_t mostListed = kMostProblemsListed);

// What the check found of one entry: its problem above, by kind.
enum class EntryFinding : unsigned char {
    Intact,
    Damaged,          // its data does not decode, or not to its Size
    CheckSumBroken,   // its CheckSum is missing, no number, or does not follow
    CutOff,           // its data runs past the end of the file
};

// Hears of every entry, in table order, on the thread that called: its
// finding and, unless Intact, the problem's text (as the report lists it).
// A caller that keeps a byte per entry holds every verdict of any table,
// as the report lists no more than mostListed.
using EntryChecked = std::function<void(std::size_t entry, EntryFinding finding, std::string_view problem)>;

// The same check of an archive already opened (file) and read (index,
// with EntriesPastEnd::Kept); archive names it in messages. Throws Error
// only when the caller stops it (options.stop). Lists at most mostListed
// problems and as many warnings, as VerifyKom does.
VerifyReport VerifyIndex(const ByteSource& file, const ArchiveIndex& index, const std::filesystem::path& archive,
                         const OperationOptions& options, const EntryChecked& checked = nullptr,
                         std::size_t mostListed = kMostProblemsListed);

// The same check of some entries only, each as VerifyIndex finds it and
// heard of in table order: chosen, decoded; relinked, whose data a check
// found decoding, of which only the link of the CheckSum chain is judged
// again, from their stored bytes (it states where the chain stands). The
// chain before each is walked back only as far as needed (ChainWalk),
// known telling which of the other entries' data decodes, so that they
// need not be decoded. Each list in table order, no entry twice; progress
// counts the chosen. The report counts and lists what these entries show,
// and the archive's own problems (its header's count, bytes after the
// data). Throws Error only when the caller stops it.
VerifyReport VerifyEntries(const ByteSource& file, const ArchiveIndex& index, const std::filesystem::path& archive,
                           const std::vector<std::size_t>& chosen, const std::vector<std::size_t>& relinked,
                           const OperationOptions& options, const EntryChecked& checked = nullptr,
                           const ChainWalk::KnownIntact& known = nullptr);

} // namespace kom
