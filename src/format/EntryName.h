// Entry names become file names inside the output folder, so a name that
// could reach anywhere else is refused before it is joined to a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kom {

// Throws FormatError naming the entry when the name is empty, ".", "..",
// holds "\", "/", ":" or NUL, or is not valid UTF-8.
void CheckEntryName(std::string_view name);

// Why Windows cannot hold the name as a file name, or nullopt when it can:
// one of " < > | ? *, a trailing space or dot, or a reserved device name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension, any
// letter case). Names that CheckEntryName refuses are not looked at here.
std::optional<std::string> WindowsNameProblem(std::string_view name);

} // namespace kom
