// The text a desktop drop delivers, turned into the dropped paths.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace kom::ui {

// One item per line; lines end in LF or CR LF, and blank lines and lines
// starting with '#' (comments of a URI list) are skipped. A line is either a
// plain path, taken as it is, or a "file:" URI (file:///abs/path,
// file://localhost/abs/path or file:/abs/path) whose percent-escapes are
// decoded. A URI of another host or scheme is kept as its text, so it names
// nothing that exists. Text is UTF-8.
std::vector<std::filesystem::path> PathsFromDropText(std::string_view text);

} // namespace kom::ui
