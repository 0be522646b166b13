/*
 * Decides whether an archive's entry name can serve as a single file name in the output folder,
 * giving the reason as text when it cannot. The checks build on one another: bytes first, then
 * UTF-8 validity, which CheckEntryName turns into an exception and WhyNotStorable extends with the
 * characters XML cannot carry. The Windows rules stand apart and repeat none of these.
 */
#include "format/EntryName.h"

#include "platform/Error.h"
#include "platform/Utf8Path.h"

#include <array>
#include <cstdio>
#include <string>

namespace kom {

std::optional<std::string> PlainNameProblem(std::string_view name)
{
    if (name.empty())
        return "has no name";
    if (name == "." || name == "..")
        return "name would leave the output folder";
    // The explicit length 4 keeps the NUL in the searched set; without it the view would end at
    // the NUL and hold only three characters.
    if (name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos)
        return "name holds a path delimiter or NUL, which would leave the output folder";
    return std::nullopt;
}

std::optional<std::string> WhyUnsafe(std::string_view name)
{
    if (std::optional<std::string> problem = PlainNameProblem(name))
        return "entry " + *problem;
    if (!IsValidUtf8(name))
        return "entry name is not valid UTF-8";
    return std::nullopt;
}

void CheckEntryName(std::string_view name)
{
    if (std::optional<std::string> reason = WhyUnsafe(name))
        throw FormatError(*reason, std::string(name));
}

std::optional<std::string> WhyNotStorable(std::string_view name)
{
    if (std::optional<std::string> reason = WhyUnsafe(name))
        return reason;
    // WhyUnsafe has already shown the name to be valid UTF-8. A character above U+FFFF arrives as
    // two surrogates, which match none of the refused values.
    for (const char16_t unit : Utf16FromUtf8(name)) {
        const bool control = unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r';
        if (control || unit == 0xFFFE || unit == 0xFFFF) {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(unit));
            return std::string("the file name holds the character U+") + code +
                   ", which the table's XML cannot hold";
        }
    }
    return std::nullopt;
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
    // "com1.log" leaves the base "com1" and is reserved; "com0" and "com10" are not.
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '1' &&
        base[3] <= '9')
        reserved = true;
    // The base is the start of the name in lower case, so its length cuts out the original
    // spelling: "Nul.txt" is reported as "Nul".
    if (reserved)
        return "Windows reserves the name " + std::string(name.substr(0, base.size())) + " for a device";
    return std::nullopt;
}

} // namespace kom
