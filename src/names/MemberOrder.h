// The order in which a folder's files are stored: as Windows lists a folder
// on NTFS (UTF-16 code units compared after upper-casing), so that the same
// folder packs to the same bytes on every machine and file system.
#pragma once

#include <string>
#include <string_view>

namespace kom {

// Every code unit is upper-cased by Unicode's simple mapping (UpperCase);
// names equal after that are ordered by their own code units.
bool StoredBefore(std::string_view utf8a, std::string_view utf8b);

// True when the names are equal after the same upper-casing: Windows takes
// them for one file.
bool SameNameIgnoringCase(std::string_view utf8a, std::string_view utf8b);

// The name's code units after that upper-casing: equal keys for exactly the
// names SameNameIgnoringCase takes for one file.
std::u16string UpperCaseKey(std::string_view utf8);

// Why a name cannot join an archive that holds `held`, the same name but
// for letter case (SameNameIgnoringCase).
std::string HeldInOtherCase(std::string_view held);

} // namespace kom
