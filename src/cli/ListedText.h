// The fields of an entry as `kom list` shows them, for every listing of
// entries (the command's table, the browser's columns).
#pragma once

#include "format/TableText.h"

#include <cstdint>
#include <string>

namespace kom::cli {

// "2012-06-25 15:06:48", or "" when the text is not a date-time.
std::string DateTimeText(const TableText& fileTime);

// The compressed size as a share of the size: "33.3%", or "-" for no bytes.
std::string RatioText(std::int64_t size, std::int64_t compressed);

// What `kom list` shows for the ratio of an entry whose data runs past the
// end of a cut-off archive.
inline constexpr const char* kCutRatio = "cut";

} // namespace kom::cli
