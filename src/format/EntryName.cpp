#include "format/EntryName.h"

#include "platform/Error.h"
#include "platform/Utf8Path.h"

#include <array>
#include <string>

namespace kom {

std::optional<std::string> PlainNameProblem(std::string_view name)
{
    if (name.empty())
        return "has no name";
    if (name == "." || name == "..")
        return "name would leave the output folder";
    if (name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos)
        return "name holds a path delimiter or NUL, which would leave the output folder";
    return std::nullopt;
}

void CheckEntryName(std::string_view name)
{
    const std::string entry(name);
    if (const std::optional<std::string> problem = PlainNameProblem(name))
        throw FormatError("entry " + *problem, entry);
    if (!IsValidUtf8(name))
        throw FormatError("entry name is not valid UTF-8", entry);
}

std::optional<std::string> WindowsNameProblem(std::string_view name)
{
    if (const std::size_t at = name.find_first_of("\"<>|?*"); at != std::string_view::npos)
        return std::string("Windows does not allow the character ") + name[at] + " in file names";
    if (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        return std::string("Windows drops a trailing ") + (name.back() == ' ' ? "space" : "dot") +
               " from file names";
    // The device names stand for devices in any folder, also before an
    // extension ("nul.txt") and before trailing spaces ("CON .txt").
    std::string base = AsciiLower(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
    bool reserved = false;
    for (const std::string_view device : kDevices)
        reserved = reserved || base == device;
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '1' &&
        base[3] <= '9')
        reserved = true;
    if (reserved)
        return "Windows reserves the name " + std::string(name.substr(0, base.size())) + " for a device";
    return std::nullopt;
}

} // namespace kom
