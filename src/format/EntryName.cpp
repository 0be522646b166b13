#include "format/EntryName.h"

#include "platform/Error.h"
#include "platform/Utf8Path.h"

#include <string>

namespace kom {

void CheckEntryName(std::string_view name)
{
    const std::string entry(name);
    if (name.empty())
        throw FormatError("entry has no name", entry);
    if (name == "." || name == "..")
        throw FormatError("entry name would leave the output folder", entry);
    if (name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos)
        throw FormatError("entry name holds a path delimiter or NUL, which would leave the output folder", entry);
    if (!IsValidUtf8(name))
        throw FormatError("entry name is not valid UTF-8", entry);
}

} // namespace kom
