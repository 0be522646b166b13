// The text/uri-list an X11 drag of files offers: one file:// URI a line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kom::view {

// Each path (absolute) as a file:// URI whose bytes other than unreserved
// ones and '/' are percent-escaped (so a name's UTF-8, spaces and '%' travel
// whole), each line ended by CR LF as RFC 2483 asks.
std::string UriListOf(const std::vector<std::filesystem::path>& files);

} // namespace kom::view
