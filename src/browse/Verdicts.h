// What the check found of each entry: one byte per entry, so that a table
// of a million damaged entries still holds every verdict.
#pragma once

#include <cstdint>
#include <string>

namespace kom::browse {

// In the order the check column sorts them: the worst last.
enum class Verdict : std::uint8_t {
    Unchecked,       // not reached yet, or the check was stopped before it
    Intact,
    WindowsName,     // intact, but Windows cannot hold its name as a file name (a warning)
    CheckSumBroken,  // the data decodes, its CheckSum does not follow from the one before
    Damaged,         // the data does not decode, or not to its Size
    CutOff,          // the data runs past the end of a cut-off archive
};

// The check column's text: "" for Unchecked, otherwise a word or two.
std::string VerdictText(Verdict verdict);

// Whether the filter's "damaged only" shows it: every verdict but
// Unchecked, Intact and WindowsName.
bool IsDamage(Verdict verdict);

} // namespace kom::browse
