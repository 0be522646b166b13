#include "names/EntryName.h"

#include "names/MemberOrder.h"
#include "platform/Error.h"
#include "platform/TempFile.h"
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
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            return std::string("Windows does not allow the control character U+") + code + " in file names";
        }
    }
    if (const std::size_t at = name.find_first_of("\"*/:<>?\\|"); at != std::string_view::npos)
        return std::string("Windows does not allow the character ") + name[at] + " in file names";
    if (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        return std::string("Windows drops a trailing ") + (name.back() == ' ' ? "space" : "dot") +
               " from file names";
    // The device names stand for devices in any folder, also before an
    // extension ("nul.txt") and before trailing spaces ("CON .txt").
    std::string base = AsciiLower(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static constexpr std::array<std::string_view, 6> kDevices = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    bool reserved = false;
    for (const std::string_view device : kDevices)
        reserved = reserved || base == device;
    // COM and LPT with a digit, or with the superscript digits that
    // Windows takes for digits there: U+00B9, U+00B2, U+00B3 (in UTF-8).
    if (base.size() >= 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0)) {
        const std::string_view number = std::string_view(base).substr(3);
        reserved = reserved || (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
                   number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
    }
    if (reserved)
        return "Windows reserves the name " + std::string(name.substr(0, base.size())) + " for a device";
    return std::nullopt;
}

std::optional<std::string> LongNameProblem(std::string_view name)
{
    constexpr std::size_t kLongest = 255;
    // A UTF-16 unit takes at least one byte of UTF-8: a name of at most
    // 255 bytes fits both limits.
    if (name.size() <= kLongest)
        return std::nullopt;
    const std::string bytes = std::to_string(name.size()) + " bytes";
    const std::size_t units = IsValidUtf8(name) ? Utf16FromUtf8(name).size() : name.size();
    if (units > kLongest)
        return "the name is " + std::to_string(units) + " UTF-16 units (" + bytes +
               ") long; Windows holds names of at most 255 units and Linux file systems of at most 255 bytes, so "
               "this entry will not unpack";
    return "the name is " + bytes +
           " long in UTF-8; Linux file systems hold names of at most 255 bytes, so this entry will not unpack there";
}

std::optional<std::string> SteeringNameProblem(std::string_view name)
{
    if (SameNameIgnoringCase(name, kIgnoreFileName))
        return "it is the name of the file that lists what pack and update leave out of a folder; unpacked, the "
               "entry would steer what they store";
    if (IsTempFileName(name))
        return "it has the form of kom's temporary files, which pack and update skip";
    return std::nullopt;
}

std::vector<std::string> NameWarnings(std::string_view name)
{
    std::vector<std::string> warnings;
    if (const std::optional<std::string> problem = WindowsNameProblem(name))
        warnings.push_back(*problem + "; this entry will not unpack on Windows");
    if (std::optional<std::string> problem = LongNameProblem(name))
        warnings.push_back(std::move(*problem));
    return warnings;
}

} // namespace kom
