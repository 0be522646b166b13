// Entry names become file names inside the output folder, so a name that
// could reach anywhere else is refused before it is joined to a path.
#pragma once

#include <string_view>

namespace kom {

// Throws FormatError naming the entry when the name is empty, ".", "..",
// holds "\", "/", ":" or NUL, or is not valid UTF-8.
void CheckEntryName(std::string_view name);

} // namespace kom
